// The catalogue as a whole: its size, names that menus and smart keys look
// up, a default for every key it stores, and the model filter of options.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/catalog/comp_catalog.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "features_fixture.h"

namespace
{

// Every property of the catalogue, globals first, then by function.
std::vector<const comp_prop_t *> all_props()
{
    // Each function item of kind COMP_ITEM_PROP is added after the global properties, in function
    // order.
    std::vector<const comp_prop_t *> out(compctrl_catalog.props, compctrl_catalog.props + compctrl_catalog.prop_count);
    for (int i = 0; i < compctrl_catalog.func_count; ++i) {
        const comp_func_t *f = compctrl_catalog.funcs[i];
        for (int k = 0; k < f->item_count; ++k)
            if (f->items[k].kind == COMP_ITEM_PROP)
                out.push_back(f->items[k].prop);
    }
    return out;
}

// Collects actions in the same way: the global actions first, then each function's action items.
std::vector<const comp_action_t *> all_actions()
{
    std::vector<const comp_action_t *> out(compctrl_catalog.actions,
                                           compctrl_catalog.actions + compctrl_catalog.action_count);
    for (int i = 0; i < compctrl_catalog.func_count; ++i) {
        const comp_func_t *f = compctrl_catalog.funcs[i];
        for (int k = 0; k < f->item_count; ++k)
            if (f->items[k].kind == COMP_ITEM_ACTION)
                out.push_back(f->items[k].action);
    }
    return out;
}

class comp_catalog_test : public features_test
{
};

TEST_F(comp_catalog_test, SizeAndUniqueNames)
{
    // 82 properties are 2 global ones plus 80 inside functions; 12 actions are 11 global ones plus
    // one inside a function.
    EXPECT_EQ(compctrl_catalog.func_count, 53);
    EXPECT_EQ(compctrl_catalog.prop_count, 2);
    EXPECT_EQ(all_props().size(), 82u);
    EXPECT_EQ(compctrl_catalog.action_count, 11);
    EXPECT_EQ(all_actions().size(), 12u);
    EXPECT_EQ(compctrl_catalog.info_count, 0);

    std::set<std::string> funcs, props, actions, keys;
    // Function names must be unique. On/off keys and property config keys share one set, so no
    // configuration key may serve two records.
    for (int i = 0; i < compctrl_catalog.func_count; ++i) {
        EXPECT_TRUE(funcs.insert(compctrl_catalog.funcs[i]->name).second) << compctrl_catalog.funcs[i]->name;
        if (compctrl_catalog.funcs[i]->onoff_key) {
            EXPECT_TRUE(keys.insert(compctrl_catalog.funcs[i]->onoff_key).second);
        }
    }
    for (const comp_prop_t *p : all_props()) {
        EXPECT_TRUE(props.insert(p->name).second) << p->name;
        EXPECT_TRUE(keys.insert(p->config_key).second) << p->config_key;
    }
    for (const comp_action_t *a : all_actions())
        EXPECT_TRUE(actions.insert(a->name).second) << a->name;
}

TEST_F(comp_catalog_test, NamesSharedByAFunctionAndItsPropertyAreTwoRecords)
{
    start_config();
    handler_recorder rec;
    start_controller(rec.table());
    for (const char *name : {"image_flip", "image_brightness", "image_contrast", "image_hue", "image_saturation",
                             "colorspace", "display_brightness", "backlight", "prox_sensor"}) {
        // Each name is both a function and that function's own property. They must be distinct
        // records, and the property is not a global one.
        const comp_func_t *f = compctrl_find_func(name);
        ASSERT_NE(f, nullptr) << name;
        const comp_prop_t *p = compctrl_find_func_prop(f, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_NE(static_cast<const void *>(f), static_cast<const void *>(p)) << name;
        EXPECT_STREQ(p->name, name);
        EXPECT_EQ(compctrl_find_prop(name), nullptr) << name << " is no global property";
    }
    EXPECT_STREQ(compctrl_find_func_prop(compctrl_find_func("image_flip"), "image_flip")->label, "Direction");
    EXPECT_NE(compctrl_find_action("fpga_reset"), nullptr);
    // compctrl_find_action searches only the global actions, while image_capture is an item of its
    // function.
    EXPECT_EQ(compctrl_find_action("image_capture"), nullptr) << "an item of its function, not a standalone action";
    EXPECT_EQ(compctrl_func_is_action(compctrl_find_func("image_capture")), 1);
    // backlight counts as a single range; image_color_balance and colorspace do not.
    EXPECT_EQ(compctrl_func_is_single_range(compctrl_find_func("backlight")), 1);
    EXPECT_EQ(compctrl_func_is_single_range(compctrl_find_func("image_color_balance")), 0);
    EXPECT_EQ(compctrl_func_is_single_range(compctrl_find_func("colorspace")), 0);
}

// A key without a default would be missing after a factory reset and its
// feature would never be applied.
TEST_F(comp_catalog_test, EveryKeyHasADefault)
{
    struct {
        hw_model model;
        // The comparison below runs both ways: a listed key that does have a default fails as well
        // as an unlisted key that lacks one.
        std::set<std::string> absent; // keys the model has no default for
    } models[] = {
        {HW_MODEL_HB, {}},
        {HW_MODEL_OLED, {}},
        {HW_MODEL_SB, {"opt.fan.on", "opt.fan.level"}},
    };
    for (auto &m : models) {
        SCOPED_TRACE(m.model);
        // The configuration is restarted for each model so that each loads its own defaults.
        config_ctrl_uninit();
        start_config(m.model);
        std::vector<std::string> keys;
        for (int i = 0; i < compctrl_catalog.func_count; ++i)
            if (compctrl_catalog.funcs[i]->toggleable)
                keys.push_back(compctrl_catalog.funcs[i]->onoff_key);
        for (const comp_prop_t *p : all_props())
            keys.push_back(p->config_key);
        for (auto &key : keys) {
            int v = 0;
            // A key counts as present if it reads as an integer or as a string.
            const bool present = config_ctrl_find_int(key.c_str(), &v) == 0 || config_ctrl_get_string(key.c_str());
            EXPECT_EQ(present, m.absent.count(key) == 0) << key;
        }
    }
}

TEST_F(comp_catalog_test, ColourSpaceOptionsByModel)
{
    const comp_select_t *select = nullptr;
    for (const comp_prop_t *p : all_props())
        if (std::string(p->name) == "colorspace")
            select = static_cast<const comp_select_t *>(p->constraint);
    ASSERT_NE(select, nullptr);
    struct {
        hw_model model;
        int dev_mode;
        std::vector<std::string> labels;
    } cases[] = {
        {HW_MODEL_SB, 0, {"Native", "Rec 709"}},
        {HW_MODEL_HB, 1, {"Native", "Rec 709"}},
        {HW_MODEL_OLED, 0, {"Rec 709", "DCI P3", "Rec 601 NTSC"}},
        {HW_MODEL_OLED, 1, {"Native", "Rec 709", "DCI P3", "Rec 601 NTSC"}},
    };
    for (auto &c : cases) {
        std::vector<std::string> shown;
        // An option is shown only if offered for the model and dev mode. On OLED, "Native" appears
        // only with dev mode 1, while SB and HB show "Native" and "Rec 709".
        for (int i = 0; i < select->count; ++i)
            if (comp_select_option_offered(&select->options[i], c.model, c.dev_mode))
                shown.push_back(select->options[i].label);
        EXPECT_EQ(shown, c.labels) << c.model << " dev " << c.dev_mode;
    }
}

} // namespace
