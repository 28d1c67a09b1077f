// Look control on a simulated monitor: the looks it restores, loads and
// stores, what reaches the simulated FPGA, the unsaved-look thread on the
// simulated clock, its dialogs and notices, and the LUT-bypass regions.
#include "app/color/look_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/color/lut_bypass.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/look_file.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/sysmsg.h"
#include "flash_fixture.h"
#include "look_files.h"
#include "looks_fixture.h"

namespace
{

// Path of the unsaved-look file that the look thread writes. stored_name reads it back, and the
// factory-reset test checks that it is gone.
const char kUnsaved[] = "/media/flash/looks/unsaved_look";

// Holds the user data of each listener call, in call order. tell treats its user pointer as a C
// string, so every listener added with tell must pass one. The fixture constructor empties it, so
// each test starts with no calls.
std::vector<std::string> told;
void tell(void *user) { told.push_back(static_cast<const char *>(user)); }

// Adds helpers that read what look control left behind: log counts, the unsaved file's look name
// and the on-screen widget count.
class look_ctrl_test : public looks_fixture
{
protected:
    look_ctrl_test() { told.clear(); }
    // Each write of the unsaved-look file by the thread logs this line once, so the count is the
    // number of writes so far.
    int stores() const { return log_.count("look-ctrl: unsaved look stored\n"); }
    // The name of the look in the unsaved-look file, "(unreadable)" when
    // the file does not read as a look.
    std::string stored_name() const
    {
        // The read status is not checked. A null look is what marks the file as unreadable.
        int result = 0;
        look_t *stored = look_read(kUnsaved, &result);
        const std::string name = !stored ? "(unreadable)" : stored->name ? stored->name : "";
        look_destroy(stored);
        return name;
    }
    // SdiNoticeOncePerCondition uses this count to see the SDI notice widget appear and go away.
    // The const_cast only fits linked_list_size's non-const parameter.
    int widgets() const { return linked_list_size(const_cast<linked_list_t *>(widgets_zorder())); }
    // Looks up a compctrl function by name and switches it. The assertion stops this helper if the
    // switch does not return 0.
    void switch_func(const char *name, int on) { ASSERT_EQ(compctrl_set_func_onoff(compctrl_find_func(name), on), 0); }
};

// A second init also succeeds. Slot -1 and slot 2 read like empty slots. Slot 0 copies out as an
// empty look, while slot 2 copies out as null. Name lookup is case-sensitive, and "Screen" or null
// both give 2.
TEST_F(look_ctrl_test, StartsEmptyAndTellsTheTargetsByName)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    EXPECT_EQ(look_ctrl_init(), 0);
    for (int slot : {0, 1, 2, -1}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(look_ctrl_get_look_state(slot), 0);
        EXPECT_EQ(look_ctrl_get_look_type(slot), LOOK_TYPE_UNKNOWN);
        EXPECT_EQ(look_ctrl_look_is_empty(slot), 1);
        EXPECT_EQ(slot_path(slot), "");
    }
    look_t *copy = look_ctrl_copy_look(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(linked_list_size(copy->nodes), 0) << "an empty look stands in for none";
    look_destroy(copy);
    EXPECT_EQ(look_ctrl_copy_look(2), nullptr);
    EXPECT_EQ(lut(FPGA_LUT_SCREEN_PRIMARY), identity_);

    EXPECT_STREQ(look_ctrl_target_name(0), "screen");
    EXPECT_STREQ(look_ctrl_target_name(1), "output");
    EXPECT_STREQ(look_ctrl_target_name(2), "unknown");
    EXPECT_EQ(look_ctrl_target_name(3), nullptr);
    EXPECT_EQ(look_ctrl_target_from_name("output"), 1);
    EXPECT_EQ(look_ctrl_target_from_name("screen"), 0);
    EXPECT_EQ(look_ctrl_target_from_name("Screen"), 2);
    EXPECT_EQ(look_ctrl_target_from_name(nullptr), 2);

    // A length of 0 or less writes nothing at all.
    char buf[4] = {'x', 'x', 'x', 'x'};
    look_ctrl_get_look_path(0, buf, 0);
    look_ctrl_get_look_path(0, buf, -5);
    EXPECT_EQ(std::string(buf, 4), "xxxx");
}

TEST_F(look_ctrl_test, LoadsAStoredLookIntoTheSlotAndTheConfiguration)
{
    write_unit_file("/media/flash/looks/created/Warm.brm", "");
    look_t *warm = grade_look("Warm");
    ASSERT_EQ(look_write(warm, "/media/flash/looks/created/Warm.brm"), 0);
    look_destroy(warm);
    ASSERT_EQ(look_ctrl_init(), 0);
    // Added after init, so the only call it gets is for the load below.
    look_ctrl_add_listener(tell, const_cast<char *>("badge"));

    // Slot 2 and a null path are refused at once. A valid request returns 0 and shows "Loading
    // look..." while the load waits as a task, so the slot is unchanged until after(1) runs it.
    EXPECT_EQ(look_ctrl_load_look(2, "internal_created/Warm.brm"), -1);
    EXPECT_EQ(look_ctrl_load_look(0, nullptr), -1);
    EXPECT_EQ(look_ctrl_load_look(0, "internal_created/Warm.brm"), 0);
    EXPECT_TRUE(log_.has("sysmsg: info set: 'Loading look...': ''\n"));
    EXPECT_EQ(look_ctrl_get_look_state(0), 0) << "the load runs as a task";
    after(1);

    // After the task: state 1 means a stored look is in the slot. A .brm file gives
    // LOOK_TYPE_LOOK, the three screen keys are written, the message is removed and the listener
    // is called once.
    EXPECT_EQ(look_ctrl_get_look_state(0), 1);
    EXPECT_EQ(look_ctrl_get_look_type(0), LOOK_TYPE_LOOK);
    EXPECT_EQ(look_name(0), "Warm");
    EXPECT_EQ(slot_path(0), "internal_created/Warm.brm");
    EXPECT_EQ(str("look.screen.path"), "internal_created/Warm.brm");
    EXPECT_EQ(str("look.screen.type"), "look");
    EXPECT_EQ(config_ctrl_get_int("look.screen.set"), 1);
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 0);
    EXPECT_EQ(sysmsg_is_pending() || sysmsg_is_active(), 0) << "the message goes with the load";
    EXPECT_EQ(told, std::vector<std::string>{"badge"});
    EXPECT_NE(lut(FPGA_LUT_SCREEN_PRIMARY), identity_);

    // Cut to the buffer.
    char small[9];
    // Nine bytes hold eight characters and the terminator. So "internal_created/Warm.brm" comes
    // back as "internal", cut but still terminated.
    look_ctrl_get_look_path(0, small, sizeof(small));
    EXPECT_STREQ(small, "internal");
}

TEST_F(look_ctrl_test, ALaterRequestReplacesAWaitingOne)
{
    write_unit_file("/media/sdcard/a.cube", cube_text(9, 0.5));
    write_unit_file("/media/sdcard/b.cube", cube_text(9, 0.8));
    ASSERT_EQ(look_ctrl_init(), 0);
    // Both requests come before the task runs, so b replaces a while it waits. The two after(1)
    // calls give any second task the chance to run, and the log shows that a is never loaded.
    EXPECT_EQ(look_ctrl_load_look(1, "sdcard/a.cube"), 0);
    EXPECT_EQ(look_ctrl_load_look(1, "sdcard/b.cube"), 0);
    after(1);
    after(1);
    EXPECT_EQ(slot_path(1), "sdcard/b.cube");
    EXPECT_EQ(look_ctrl_get_look_type(1), LOOK_TYPE_LUT);
    EXPECT_EQ(log_.count("lookstore-ctrl: loading look: sdcard/b.cube\n"), 1);
    EXPECT_EQ(log_.count("lookstore-ctrl: loading look: sdcard/a.cube\n"), 0);
}

TEST_F(look_ctrl_test, UnsupportedPartsAreReportedAndTheLookStillLoads)
{
    // A look with a node type the loader does not know. It still loads, a confirm dialog presents
    // the exception, and the slot gets the look's name.
    write_unit_file("/media/flash/looks/created/odd.brm", look_file_with_unknown_node("Odd"));
    ASSERT_EQ(look_ctrl_init(), 0);
    ASSERT_EQ(look_ctrl_load_look(0, "internal_created/odd.brm"), 0);
    after(1);
    EXPECT_TRUE(log_.has("look-ctrl: loaded with exception: 'internal_created/odd.brm': success (with some "
                         "unsupported features)\n"));
    EXPECT_EQ(confirm_ctrl_is_presenting(), 1);
    EXPECT_EQ(look_ctrl_get_look_state(0), 1);
    EXPECT_EQ(look_name(0), "Odd");
}

TEST_F(look_ctrl_test, FailedLoadShowsWhyAndKeepsTheSlot)
{
    write_unit_file("/media/sdcard/a.cube", cube_text());
    write_unit_file("/media/sdcard/junk.brm", "not a look at all");
    ASSERT_EQ(look_ctrl_init(), 0);
    // First a good .cube look, so the later failure has something to keep.
    ASSERT_EQ(look_ctrl_load_look(0, "sdcard/a.cube"), 0);
    after(1);
    told.clear();
    look_ctrl_add_listener(tell, const_cast<char *>("badge"));
    // The request itself is accepted. The failure only shows when the task runs: a dialog, and the
    // slot, type and screen path still those of a.cube, with no listener call.
    ASSERT_EQ(look_ctrl_load_look(0, "sdcard/junk.brm"), 0);
    after(1);
    EXPECT_EQ(confirm_ctrl_is_presenting(), 1);
    EXPECT_EQ(slot_path(0), "sdcard/a.cube");
    EXPECT_EQ(look_ctrl_get_look_type(0), LOOK_TYPE_LUT);
    EXPECT_EQ(str("look.screen.path"), "sdcard/a.cube");
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(sysmsg_is_pending() || sysmsg_is_active(), 0);

    // Paths the stores refuse never reach the configuration.
    EXPECT_EQ(look_ctrl_load_look(0, "sdcard/a\nb.cube"), -1);
    EXPECT_EQ(look_ctrl_load_look(0, "sdcard/../flash/kt9.cnf"), -1);
    EXPECT_EQ(look_ctrl_screen_look_save("internal_created/x\r.brm"), -1);
    EXPECT_EQ(str("look.screen.path"), "sdcard/a.cube");
}

// With a manual clock, the thread's 2 s delay counts from the first edit it has not yet written.
// The edits come at 0, 700 and 1400 ms. At 1999 ms nothing has been written, and at 2000 ms one
// write holds the latest look, C.
TEST_F(look_ctrl_test, ThreeEditsWithinTwoSecondsAreWrittenOnceAndAStopWritesThePendingOne)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    sim().clock().set_mode(sim_clock::mode::manual);
    look_t *a = grade_look("A", 10), *b = grade_look("B", 20), *c = grade_look("C", 30), *d = grade_look("D", 40);

    look_ctrl_set_look(0, a);
    run_clock_ms(700);
    look_ctrl_set_look(0, b);
    run_clock_ms(700);
    look_ctrl_set_look(0, c);
    run_clock_ms(599);
    EXPECT_EQ(stores(), 0) << "not before 2 s";
    run_clock_ms(1);
    ASSERT_EQ(stores(), 1);
    EXPECT_EQ(stored_name(), "C");
    // Nothing more to write: the thread waits for the next edit.
    run_clock_ms(10000);
    EXPECT_EQ(stores(), 1);
    // State 2 means the slot holds an edit that is in no stored file. look.screen.unsaved says the
    // same for the next start.
    EXPECT_EQ(look_ctrl_get_look_state(0), 2);
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 1);

    // An edit made just before the end is not lost.
    look_ctrl_set_look(0, d);
    run_clock_ms(0); // the thread is in its delay
    // look_ctrl_uninit waits for the thread, and the thread sleeps on the manual clock. So uninit
    // runs on its own thread while this one moves the clock on. Without that, the stop would never
    // return.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        look_ctrl_uninit();
        stopped = true;
    });
    // The stop is seen within one step of the thread's sleep.
    while (!stopped)
        run_clock_ms(20);
    stopper.join();
    // The stop wrote D, the edit that was still pending: a second write.
    EXPECT_EQ(stores(), 2);
    EXPECT_EQ(stored_name(), "D");
    for (look_t *l : {a, b, c, d})
        look_destroy(l);
}

// The slot holds the look as it was put in: the editor's later change to
// its own look reaches neither the FPGA nor the unsaved file until it puts
// the look in again.
TEST_F(look_ctrl_test, ALookPutInStaysAsItWasThen)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    sim().clock().set_mode(sim_clock::mode::manual);
    look_t *edited = grade_look("Edited", 40);
    look_ctrl_set_look(0, edited);
    const std::vector<uint8_t> put_in = lut(FPGA_LUT_SCREEN_PRIMARY);
    // Changes the look after it was put in, through the first node of grade_look's look, which
    // this test takes to be a grade node. A slot that only referred to the editor's look would
    // show the change in the LUT or in the file.
    auto *grade = static_cast<look_gradenode_t *>(static_cast<look_node_t *>(edited->nodes->head->data)->payload);
    grade->overall.luma = -40;
    look_set_name(edited, "Changed");
    // 2000 ms lets the thread write once. The file, the slot name and the LUT all keep the look as
    // it was put in.
    run_clock_ms(2000);
    ASSERT_EQ(stores(), 1);
    EXPECT_EQ(stored_name(), "Edited");
    EXPECT_EQ(look_name(0), "Edited");
    EXPECT_EQ(lut(FPGA_LUT_SCREEN_PRIMARY), put_in);

    // Putting the same look in again takes its current state: the new name and a different LUT.
    look_ctrl_set_look(0, edited);
    EXPECT_EQ(look_name(0), "Changed");
    EXPECT_NE(lut(FPGA_LUT_SCREEN_PRIMARY), put_in);
    look_destroy(edited);
}

TEST_F(look_ctrl_test, RestartRestoresAnUnsavedLookFromItsFile)
{
    look_t *saved = grade_look("Saved");
    ASSERT_EQ(look_write(saved, "/media/flash/looks/created/Saved.brm"), 0);
    ASSERT_EQ(look_ctrl_init(), 0);
    ASSERT_EQ(look_ctrl_load_look(0, "internal_created/Saved.brm"), 0);
    after(1);
    look_t *edited = grade_look("Edited", -30);
    look_ctrl_set_look(0, edited);
    // The path key still names Saved.brm, and unsaved is 1, so the path and the edit are kept
    // apart.
    look_ctrl_uninit(); // writes the edit
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 1);
    EXPECT_EQ(str("look.screen.path"), "internal_created/Saved.brm");

    // On init the unsaved flag wins over the path. The slot holds "Edited" in state 2, but keeps
    // Saved.brm as its path.
    ASSERT_EQ(look_ctrl_init(), 0);
    EXPECT_EQ(look_name(0), "Edited") << "from the unsaved file, not from the path";
    EXPECT_EQ(look_ctrl_get_look_state(0), 2);
    EXPECT_EQ(slot_path(0), "internal_created/Saved.brm");
    EXPECT_NE(lut(FPGA_LUT_SCREEN_PRIMARY), identity_);

    // Saving makes it a stored look again.
    EXPECT_EQ(look_ctrl_screen_look_save("internal_created/Edited.brm"), 0);
    EXPECT_EQ(look_ctrl_get_look_state(0), 1);
    EXPECT_EQ(str("look.screen.path"), "internal_created/Edited.brm");
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 0);
    look_destroy(saved);
    look_destroy(edited);
}

// Power lost within the thread's delay after an edit: the configuration
// already says "unsaved", the file is not yet written.
TEST_F(look_ctrl_test, PowerLostBeforeAnEditIsWrittenBringsBackTheLookItBeganFrom)
{
    for (const char *name : {"Saved", "Warm"}) {
        look_t *l = grade_look(name);
        ASSERT_EQ(look_write(l, (std::string("/media/flash/looks/created/") + name + ".brm").c_str()), 0);
        look_destroy(l);
    }
    // Old edit is written to the unsaved file by the first session's uninit. New edit is made in
    // the second session.
    look_t *old_edit = grade_look("Old edit", -30), *new_edit = grade_look("New edit", 30);
    ASSERT_EQ(look_ctrl_init(), 0);
    ASSERT_EQ(look_ctrl_load_look(0, "internal_created/Saved.brm"), 0);
    after(1);
    look_ctrl_set_look(0, old_edit);
    look_ctrl_uninit(); // "Old edit" is in the unsaved file

    ASSERT_EQ(look_ctrl_init(), 0);
    // With the manual clock at 1000 ms, short of the 2 s delay, New edit is never written. Yet the
    // flag is already 1, so the file still holds the first session's Old edit.
    sim().clock().set_mode(sim_clock::mode::manual);
    ASSERT_EQ(look_ctrl_load_look(0, "internal_created/Warm.brm"), 0);
    after(1);
    look_ctrl_set_look(0, new_edit);
    run_clock_ms(1000);
    ASSERT_EQ(stores(), 1) << "only the first session's edit was written";
    ASSERT_EQ(config_ctrl_get_int("look.screen.unsaved"), 1);

    // What the next start finds.
    look_ctrl_restore();
    EXPECT_EQ(look_name(0), "Warm") << "not the earlier session's edit, and not nothing";
    EXPECT_EQ(look_ctrl_get_look_state(0), 1);
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 0);
    EXPECT_EQ(str("look.screen.type"), "look");
    EXPECT_EQ(str("look.screen.path"), "internal_created/Warm.brm");
    EXPECT_TRUE(log_.has("look-ctrl: failed to load unsaved look: unknown failure\n"));
    look_destroy(old_edit);
    look_destroy(new_edit);
}

TEST_F(look_ctrl_test, SavingWithoutAScreenLookSavesAnEmptyOne)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    // With nothing in slot 0, an empty look is written. The slot then holds it, stored, under the
    // new path.
    EXPECT_EQ(look_ctrl_screen_look_save("internal_created/Blank.brm"), 0);
    int result = 0;
    look_t *blank = look_read("/media/flash/looks/created/Blank.brm", &result);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(linked_list_size(blank->nodes), 0);
    look_destroy(blank);
    EXPECT_EQ(look_ctrl_get_look_state(0), 1) << "the slot holds the empty look";
    EXPECT_EQ(look_ctrl_look_is_empty(0), 1);
    EXPECT_EQ(slot_path(0), "internal_created/Blank.brm");

    // Limits the usable flash so that the next save is refused with LOOK_ERR_NO_SPACE. The slot
    // keeps its earlier path.
    set_usable_flash(sim(), 10485760);
    EXPECT_EQ(look_ctrl_screen_look_save("internal_created/Full.brm"), LOOK_ERR_NO_SPACE);
    EXPECT_TRUE(log_.has("look-ctrl: failed to save look to 'internal_created/Full.brm': not enough storage space\n"));
    EXPECT_EQ(slot_path(0), "internal_created/Blank.brm");
}

TEST_F(look_ctrl_test, DisablingTheScreenLookSendsTheEmptyLookButKeepsTheSlot)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    look_t *look = grade_look("Graded");
    look_ctrl_set_look(0, look);
    std::vector<uint8_t> graded = lut(FPGA_LUT_SCREEN_PRIMARY);
    EXPECT_NE(graded, identity_);

    look_ctrl_add_listener(tell, const_cast<char *>("badge"));
    // Disabling sends the identity LUT, but the slot keeps its look. The change counts as unsaved:
    // state 2, with look.screen.unsaved set to 1.
    look_ctrl_set_screen_look_enabled(0);
    EXPECT_EQ(lut(FPGA_LUT_SCREEN_PRIMARY), identity_);
    EXPECT_EQ(look_ctrl_get_look_state(0), 2);
    EXPECT_EQ(look_ctrl_look_is_empty(0), 0);
    EXPECT_EQ(config_ctrl_get_int("look.screen.enabled"), 0);
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 1);
    // Disabling again changes nothing, so listeners are not called a second time; told stays at
    // one entry.
    look_ctrl_set_screen_look_enabled(0);
    EXPECT_EQ(told.size(), 1u) << "no change, no news";

    look_ctrl_set_screen_look_enabled(1);
    EXPECT_EQ(lut(FPGA_LUT_SCREEN_PRIMARY), graded);

    // Emptying the slot clears its keys.
    look_ctrl_set_look(0, nullptr);
    EXPECT_EQ(lut(FPGA_LUT_SCREEN_PRIMARY), identity_);
    EXPECT_EQ(config_ctrl_get_int("look.screen.set"), 0);
    EXPECT_EQ(str("look.screen.type"), "unknown");
    EXPECT_EQ(str("look.screen.path"), "");
    EXPECT_EQ(config_ctrl_get_int("look.screen.unsaved"), 0);
    look_destroy(look);
}

// A listener that takes another off while it is told: the other one, whose
// user data may be gone with it, is not called.
TEST_F(look_ctrl_test, AListenerRemovedWhileOthersAreToldIsNotCalled)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    // A capture-less lambda converts to the plain function pointer that the listener list takes.
    // It removes tell while the listeners are being called.
    look_ctrl_add_listener(
        [](void *) {
            told.push_back("remover");
            look_ctrl_remove_listener(tell);
        },
        nullptr);
    look_ctrl_add_listener(tell, const_cast<char *>("badge"));
    look_ctrl_set_screen_look_enabled(0);
    EXPECT_EQ(told, std::vector<std::string>{"remover"});
}

TEST_F(look_ctrl_test, OutputLookAndLinking)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    // The output LUT as init leaves it, kept here to compare against after the output look is set.
    const std::vector<uint8_t> output_identity = lut(FPGA_LUT_OUTPUT_PRIMARY);
    look_t *screen = grade_look("Screen", 40), *output = grade_look("Output", -40);
    look_ctrl_set_look(0, screen);
    look_ctrl_set_look(1, output);
    std::vector<uint8_t> graded_output = lut(FPGA_LUT_OUTPUT_PRIMARY);
    EXPECT_NE(graded_output, output_identity);
    EXPECT_EQ(str("look.output.type"), "look");
    // Slot 1 stays in state 1 after a set_look, where slot 0 would be in state 2.
    EXPECT_EQ(look_ctrl_get_look_state(1), 1) << "only the screen look is ever unsaved";

    // While linked, the output LUT equals the screen LUT. Unlinking brings back the output slot's
    // own LUT.
    look_ctrl_set_looks_linked(1);
    EXPECT_EQ(look_ctrl_get_looks_linked(), 1);
    EXPECT_EQ(lut(FPGA_LUT_OUTPUT_PRIMARY), lut(FPGA_LUT_SCREEN_PRIMARY)) << "the outputs follow the screen";
    look_ctrl_set_looks_linked(0);
    EXPECT_EQ(lut(FPGA_LUT_OUTPUT_PRIMARY), graded_output);
    look_destroy(screen);
    look_destroy(output);
}

TEST_F(look_ctrl_test, FailedRestoresKeepTheScreenKeysAndClearTheOutputKeys)
{
    config_ctrl_set_int("look.screen.set", 1);
    config_ctrl_set_str("look.screen.path", "sdcard/gone.cube");
    config_ctrl_set_str("look.screen.type", "lut");
    config_ctrl_set_int("look.output.set", 1);
    config_ctrl_set_str("look.output.path", "sdcard/gone.cube");
    config_ctrl_set_str("look.output.type", "lut");
    // Both slots name a file that is not there. The screen keys survive so that a later start can
    // try again. The output keys are reset, and no dialog opens during init.
    ASSERT_EQ(look_ctrl_init(), 0);
    EXPECT_TRUE(log_.has("look-ctrl: failed to load 'sdcard/gone.cube'\n"));
    EXPECT_EQ(config_ctrl_get_int("look.screen.set"), 1) << "a later start tries again";
    EXPECT_EQ(str("look.screen.path"), "sdcard/gone.cube");
    EXPECT_EQ(look_ctrl_get_look_state(0), 0);

    EXPECT_EQ(config_ctrl_get_int("look.output.set"), 0);
    EXPECT_EQ(str("look.output.path"), "");
    EXPECT_EQ(str("look.output.type"), "unknown");
    EXPECT_EQ(look_ctrl_get_look_state(1), 0);
    EXPECT_EQ(confirm_ctrl_is_presenting(), 0) << "no dialogs at start";

    // The card comes back: a restore (a data reset) finds the screen look.
    write_unit_file("/media/sdcard/gone.cube", cube_text(9, 0.5));
    // look_ctrl_restore runs the screen restore again and now finds the file.
    look_ctrl_restore();
    EXPECT_EQ(look_ctrl_get_look_state(0), 1);
    EXPECT_EQ(look_ctrl_get_look_type(0), LOOK_TYPE_LUT);
}

TEST_F(look_ctrl_test, SdiNoticeOncePerCondition)
{
    ASSERT_EQ(look_ctrl_init(), 0);
    // The notice needs SDI in and SDI out switched on, with a look on slot 1.
    switch_func("input_sdi", 1);
    switch_func("output_sdi", 1);
    look_t *look = grade_look("Out"), *other = grade_look("Other", -20);
    const int base = widgets();

    look_ctrl_set_look(1, look);
    EXPECT_GT(widgets(), base) << "the notice shows";
    after(2000); // 1.5 s shown, 0.2 s fade
    EXPECT_EQ(widgets(), base);

    // A second look while the condition still holds shows nothing. Going through a null look ends
    // the condition, so the next look shows the notice again.
    look_ctrl_set_look(1, other);
    EXPECT_EQ(widgets(), base) << "still the same condition";
    look_ctrl_set_look(1, nullptr);
    look_ctrl_set_look(1, look);
    EXPECT_GT(widgets(), base) << "false in between: shown again";
    after(2000);

    // The output switching off and on again ends and renews the condition.
    switch_func("output_sdi", 0);
    EXPECT_EQ(widgets(), base);
    switch_func("output_sdi", 1);
    EXPECT_GT(widgets(), base);
    after(2000);

    // A look without nodes changes nothing on the outputs.
    look_ctrl_set_look(1, nullptr);
    // A look with no nodes does not count as a look on the outputs, so no notice shows.
    look_t *empty = look_new();
    look_ctrl_set_look(1, empty);
    EXPECT_EQ(widgets(), base);
    look_destroy(empty);
    look_destroy(look);
    look_destroy(other);
}

TEST_F(look_ctrl_test, FactoryResetDeletesTheUnsavedLook)
{
    write_unit_file(kUnsaved, "old edit");
    ASSERT_EQ(look_ctrl_init(), 0);
    // Deletes the unsaved file. The set_look and uninit after it show that the thread still writes
    // the file afterwards.
    look_ctrl_clear_data();
    EXPECT_FALSE(std::filesystem::exists(host(kUnsaved)));
    // The thread runs again afterwards.
    look_t *look = grade_look("After");
    look_ctrl_set_look(0, look);
    look_ctrl_uninit();
    EXPECT_TRUE(std::filesystem::exists(host(kUnsaved)));
    look_destroy(look);
}

// The first line of a bypass mask as runs of (inside, length): 12-bit codes
// in raster order, bit 11 inside a region and bits 10-0 the length minus 1,
// two codes in three bytes.
std::vector<std::pair<bool, int>> first_line(const std::vector<uint8_t> &mask, int width)
{
    std::vector<std::pair<bool, int>> runs;
    int covered = 0;
    // i + 2 < size makes sure a full three-byte group is there. For example, bytes CF F7 FF unpack
    // to 0xCFF, an inside run of 0x4FF + 1 = 1280, and 0x7FF.
    for (size_t i = 0; i + 2 < mask.size() && covered < width; i += 3) {
        unsigned c1 = (mask[i] << 4) | (mask[i + 1] >> 4);
        unsigned c2 = ((mask[i + 1] & 0xf) << 8) | mask[i + 2];
        for (unsigned c : {c1, c2}) {
            if (covered >= width)
                break;
            // A run may go on into the next line.
            int len = std::min(static_cast<int>(c & 0x7ff) + 1, width - covered);
            runs.push_back({(c & 0x800) != 0, len});
            covered += len;
        }
    }
    return runs;
}

TEST_F(look_ctrl_test, SplitBypassesTheLeftHalfOrTheRightOneWhenFlipped)
{
    using runs = std::vector<std::pair<bool, int>>;
    // idle() lets pending bypass work reach the simulated FPGA. Both of its masks are read, and
    // holds accepts the expected runs in either one, so the check does not depend on which mask is
    // current.
    auto masks = [&] {
        idle();
        return std::vector<runs>{first_line(fpga_->bypass_mask(0), 1280), first_line(fpga_->bypass_mask(1), 1280)};
    };
    auto holds = [](const std::vector<runs> &m, const runs &r) { return m[0] == r || m[1] == r; };

    // With split on, the left 640 of 1280 pixels bypass the LUT. Flipping with (1, 0) moves the
    // bypassed half to the right.
    lut_bypass_set_split(1);
    EXPECT_EQ(lut_bypass_get_split(), 1);
    EXPECT_TRUE(holds(masks(), runs{{true, 640}, {false, 640}}));
    lut_bypass_set_flip(1, 0);
    EXPECT_TRUE(holds(masks(), runs{{false, 640}, {true, 640}}));

    // A region drawn at the left of the flipped screen is the right of the
    // picture.
    lut_bypass_set_split(0);
    // Flip is still on from above, so this 100-pixel rectangle at x 0 shows as 1180 outside pixels
    // followed by 100 inside.
    rect_t r = {{0, 0}, {100, 800}};
    lut_bypass_add_rect(&r);
    lut_bypass_update();
    EXPECT_TRUE(holds(masks(), runs{{false, 1180}, {true, 100}}));
    lut_bypass_clear_rects();
    // With no rectangles left, the first line is one outside run of 1280.
    lut_bypass_update();
    EXPECT_TRUE(holds(masks(), runs{{false, 1280}}));
}

} // namespace
