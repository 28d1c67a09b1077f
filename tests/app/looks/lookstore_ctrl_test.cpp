// Conversion of the LUT references of older firmware into look paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/looks/lookstore_ctrl.h"
#include "sim_fixture.h"

namespace
{

TEST(lookstore_ctrl_test, LutReferencesBecomeLookPaths)
{
    struct {
        const char *type, *collection, *lut;
        const char *path; // nullptr: no conversion
    } cases[] = {
        {"local", "log_correction", "log_correction/S-Log2.lut", "default_log_correction/S-Log2.lut"},
        {"local", "log_correction", "LogC.lut", "default_log_correction/LogC.lut"},
        {"local", "factory", "LogC.lut", nullptr},
        {"local_stored", "stored", "stored:Day/Warm.cube", "internal_copied/Day/Warm.cube"},
        {"local_stored", "stored", "a:b:c.cube", "internal_copied/b:c.cube"},
        {"local_stored", "stored", "no-colon.cube", nullptr},
        {"external", "sd", "luts/Night.cube", "sdcard/luts/Night.cube"},
        {"network", "x", "a.cube", nullptr},
        {"external", "sd", nullptr, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.lut ? c.lut : "NULL");
        log_capture log;
        char buffer[4096];
        std::memset(buffer, 'z', sizeof(buffer));
        int rc = lookstore_lutstore_path_conv(c.type, c.collection, c.lut, buffer, sizeof(buffer));
        if (c.path) {
            EXPECT_EQ(rc, 0);
            EXPECT_STREQ(buffer, c.path);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(log.has("lookstore-ctrl: couldn't convert lut details to look path\n"));
        }
    }
}

TEST(lookstore_ctrl_test, PathThatDoesNotFitIsRefusedWhole)
{
    const std::string path = "sdcard/luts/Night.cube";
    char buffer[64];
    EXPECT_EQ(lookstore_lutstore_path_conv("external", "sd", "luts/Night.cube", buffer, path.size() + 1), 0);
    EXPECT_EQ(buffer, path);
    EXPECT_EQ(lookstore_lutstore_path_conv("external", "sd", "luts/Night.cube", buffer, path.size()), -1);
}

} // namespace
