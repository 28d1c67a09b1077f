// The node browser's skin as the tests and benchmarks draw it: the menus'
// own pictures where they exist, and ones of the same shape for those not
// made yet. Header only, so that the benchmarks share it without the test
// framework.
#pragma once

#include <string>

#include "app/menu/nodebrowse_menu.h"

// `picture` loads a generated picture by name; `separator` stands under the
// top level's section headings.
template <typename Picture>
nodebrowse_menu_skin nodebrowse_test_skin(font_t *font, Picture &&picture, image_t *separator)
{
    return {font,
            picture(std::string("back-clear")),
            picture(std::string("hold_exit")),
            picture(std::string("s2_sel_multi_option_bg")),
            picture(std::string("main_menu_pager_bg")),
            picture(std::string("main_menu_pager_forward")),
            picture(std::string("main_menu_pager_back")),
            picture(std::string("s2_sel_single_option_bg_on")),
            separator};
}
