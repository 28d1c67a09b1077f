// The one-time move of LUTs that older firmware stored on the flash into
// the "internal_copied" store.
#include "app/looks/lutcopied_store_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/looks/lookstore_ctrl.h"
#include "flash_fixture.h"
#include "look_files.h"

namespace
{

const std::string kList = "/media/flash/luts/stored/stored-luts.cfg";
const std::string kStored = "/media/flash/luts/stored/";
const std::string kCopied = "/media/flash/looks/copied/";

struct stored_lut {
    std::string id, name, path;
};

class lutcopied_test : public flash_fixture
{
protected:
    ~lutcopied_test() override { lookstore_ctrl_uninit(); }
    // The list as older firmware wrote it, and the stored files it names
    // (each file's content is its own name).
    void store(const std::vector<stored_lut> &luts, const std::string &extra = "")
    {
        std::string text = extra;
        for (auto &l : luts) {
            text += "luts." + l.id + ".name: '" + l.name + "'\n";
            text += "luts." + l.id + ".path: '" + l.path + "'\n";
            write_unit_file(kStored + l.path, "stored " + l.path);
        }
        write_unit_file(kList, text);
    }
    std::vector<std::string> files(const std::string &unit_dir) const
    {
        std::vector<std::string> out;
        for (auto &e : std::filesystem::directory_iterator(host(unit_dir)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(lutcopied_test, TakenNamesGetTheFirstFreeNumber)
{
    write_unit_file(kCopied + "Warm.cube", "mine");
    store({{"1", "Warm.cube", "a1.cube"}, {"2", "Warm.cube", "a2.cube"}});
    ASSERT_EQ(lookstore_ctrl_init(), 0);

    EXPECT_EQ(read_unit_file(kCopied + "Warm.cube"), "mine");
    EXPECT_EQ(read_unit_file(kCopied + "Warm_1.cube"), "stored a1.cube");
    EXPECT_EQ(read_unit_file(kCopied + "Warm_2.cube"), "stored a2.cube");
    EXPECT_FALSE(exists(kList)) << "an empty list goes";
    EXPECT_EQ(files(kStored), std::vector<std::string>{});
    EXPECT_TRUE(log_.has("lutcopied-conv: converting to: internal_copied/Warm_2.cube\n"));
    EXPECT_TRUE(log_.has("lutcopied-conv: converted 2 luts\n"));
}

// A list of one name over and over: each entry takes the next free number
// without the store being listed again for every number it tries (50
// entries took 24 s at start-up, 200 took 7 minutes).
TEST_F(lutcopied_test, EqualNamesListTheStoreOnce)
{
    std::vector<stored_lut> luts;
    for (int i = 1; i <= 50; ++i)
        luts.push_back({std::to_string(i), "a.cube", "a.cube"});
    store(luts);
    write_unit_file(kCopied + "a_7.cube", "mine");
    ASSERT_EQ(lookstore_ctrl_init(), 0);

    EXPECT_LE(sim().listings(kCopied), 1);
    EXPECT_EQ(read_unit_file(kCopied + "a.cube"), "stored a.cube");
    EXPECT_EQ(read_unit_file(kCopied + "a_6.cube"), "stored a.cube");
    EXPECT_EQ(read_unit_file(kCopied + "a_7.cube"), "mine");
    EXPECT_EQ(read_unit_file(kCopied + "a_50.cube"), "stored a.cube");
    EXPECT_EQ(files(kCopied).size(), 51u);
    EXPECT_FALSE(exists(kList));
    EXPECT_FALSE(exists(kStored + "a.cube")) << "the file all entries shared goes with the last";
    EXPECT_TRUE(log_.has("lutcopied-conv: converted 50 luts\n"));
}

TEST_F(lutcopied_test, FileSharedByTwoEntriesStaysUntilTheSecondIsConverted)
{
    store({{"a", "Day.cube", "shared.cube"}, {"b", "Night.cube", "shared.cube"}, {"c", "Dusk.cube", "own.cube"}});
    ASSERT_EQ(lookstore_ctrl_init(), 0);
    EXPECT_EQ(read_unit_file(kCopied + "Day.cube"), "stored shared.cube");
    EXPECT_EQ(read_unit_file(kCopied + "Night.cube"), "stored shared.cube");
    EXPECT_EQ(read_unit_file(kCopied + "Dusk.cube"), "stored own.cube");
    EXPECT_FALSE(exists(kStored + "shared.cube"));
    EXPECT_EQ(log_.count("lutcopied-conv: deleting lut file '/media/flash/luts/stored/shared.cube'\n"), 1);
}

TEST_F(lutcopied_test, ListWithoutLutsIsDeleted)
{
    write_unit_file(kList, "other.setting: 1\n");
    ASSERT_EQ(lookstore_ctrl_init(), 0);
    EXPECT_FALSE(exists(kList));
    EXPECT_FALSE(log_.has("lookstore-ctrl: lut copied store convert failed\n"));
}

// Every copy gets a name the store lists, so that the user finds the look
// after its file is gone; an entry that cannot have one keeps its file.
TEST_F(lutcopied_test, CopiesGetNamesTheStoreLists)
{
    store({{"1", "Bare", "a1.3dl"},
           {"2", "v1.2 Film", "a2.cube"},
           {"3", "Cool", "a3.CUBE"},
           {"4", "Dot.", "a4.cube"},
           {"5", "Plain", "a5"},
           {"6", "Night", "a6.bin"},
           {"7", ".cube", "a7.cube"}});
    ASSERT_EQ(lookstore_ctrl_init(), 0);

    std::vector<std::string> listed;
    linked_list_t *nodes = lookstore_ctrl_get_nodes("internal_copied");
    for (linked_node_t *n = nodes ? nodes->head : nullptr; n; n = n->next)
        listed.push_back(static_cast<lookstore_node_t *>(n->data)->name);
    lookstore_ctrl_free_nodes(nodes);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Bare.3dl", "Cool.cube", "Dot..cube", "v1.2 Film.cube"}));
    EXPECT_EQ(read_unit_file(kCopied + "Cool.cube"), "stored a3.CUBE");
    EXPECT_EQ(files(kCopied), listed) << "nothing copied where the store does not list it";
    EXPECT_EQ(files(kStored), (std::vector<std::string>{"a5", "a6.bin", "a7.cube", "stored-luts.cfg"}));
    EXPECT_EQ(read_unit_file(kList), "luts.5.name: 'Plain'\nluts.5.path: 'a5'\nluts.6.name: 'Night'\nluts.6.path: "
                                     "'a6.bin'\nluts.7.name: '.cube'\nluts.7.path: 'a7.cube'\n");
    EXPECT_EQ(log_.count("lutcopied-conv: failed to find converted name for lut\n"), 3);
}

TEST_F(lutcopied_test, EntryThatFailsStaysForTheNextStart)
{
    store({{"1", "Gone.cube", "gone.cube"}, {"2", "Good.cube", "good.cube"}});
    std::filesystem::remove(host(kStored + "gone.cube"));
    ASSERT_EQ(lookstore_ctrl_init(), 0);

    EXPECT_EQ(read_unit_file(kCopied + "Good.cube"), "stored good.cube");
    EXPECT_EQ(read_unit_file(kList), "luts.1.name: 'Gone.cube'\nluts.1.path: 'gone.cube'\n");
    EXPECT_TRUE(log_.has("lutcopied-conv: failed to convert: Gone.cube (gone.cube)\n"));
    EXPECT_EQ(log_.count("lutcopied-conv: converting: Gone.cube (gone.cube)\n"), 1) << "tried once in this start";

    // The next start tries again, once, and leaves the list as it is.
    log_.clear();
    EXPECT_EQ(lutcopied_store_convert(), 0);
    EXPECT_EQ(log_.count("lutcopied-conv: converting: Gone.cube (gone.cube)\n"), 1);
    EXPECT_TRUE(exists(kList));
}

TEST_F(lutcopied_test, NamesAndPathsThatReachOtherFoldersAreRefused)
{
    write_unit_file("/media/flash/kt9.cnf", "keep");
    write_unit_file(kList, "luts.1.name: 'x.cube'\nluts.1.path: '../../kt9.cnf'\n"
                           "luts.2.name: '../../x.cube'\nluts.2.path: 'ok.cube'\n"
                           "luts.3.name: 'y.cube'\nluts.3.path: '..'\n");
    write_unit_file(kStored + "ok.cube", "ok");
    ASSERT_EQ(lookstore_ctrl_init(), 0);
    EXPECT_EQ(read_unit_file("/media/flash/kt9.cnf"), "keep");
    EXPECT_EQ(read_unit_file(kStored + "ok.cube"), "ok");
    EXPECT_EQ(files(kCopied), std::vector<std::string>{});
    EXPECT_TRUE(log_.has("lutcopied-conv: refused stored lut name or path: x.cube (../../kt9.cnf)\n"));
    EXPECT_TRUE(log_.has("lutcopied-conv: refused stored lut name or path: ../../x.cube (ok.cube)\n"));
    EXPECT_TRUE(log_.has("lutcopied-conv: refused stored lut name or path: y.cube (..)\n"));
    EXPECT_TRUE(exists(kList));
}

TEST_F(lutcopied_test, ListThatCannotBeRewrittenEndsTheConversion)
{
    // The entry whose file is gone stays: the list is written, not deleted.
    store({{"1", "Warm.cube", "a.cube"}, {"2", "Cold.cube", "b.cube"}, {"3", "Gone.cube", "gone.cube"}});
    std::filesystem::remove(host(kStored + "gone.cube"));
    const std::string before = read_unit_file(kList);
    // The temporary list cannot be made where a folder has its name.
    std::filesystem::create_directories(host(kList + ".tmp"));
    lookstore_ctrl_init();
    EXPECT_TRUE(log_.has("lookstore-ctrl: lut copied store convert failed\n"));
    EXPECT_EQ(log_.count("lutcopied-conv: converting to: internal_copied/Warm.cube\n"), 1)
        << "the same entry is not copied again and again";
    EXPECT_EQ(files(kCopied), (std::vector<std::string>{"Cold.cube", "Warm.cube"}));
    EXPECT_EQ(read_unit_file(kList), before);
    EXPECT_TRUE(exists(kStored + "a.cube")) << "the list still names it";
    EXPECT_TRUE(exists(kStored + "b.cube"));
    EXPECT_TRUE(log_.has("lutcopied-conv: failed to delete: Warm.cube (a.cube)\n"));
}

// An entry naming the list itself (or the temporary file it is rewritten
// through) is not a stored LUT: copied, and its "file" deleted, it would
// take the list with it and lose the entries that wait for the next start.
TEST_F(lutcopied_test, EntryNamingTheListIsRefused)
{
    const std::string list = "luts.1.name: 'Warm.cube'\nluts.1.path: 'stored-luts.cfg'\n"
                             "luts.2.name: 'Tmp.cube'\nluts.2.path: 'stored-luts.cfg.tmp'\n"
                             "luts.3.name: 'Cool.cube'\nluts.3.path: 'missing.cube'\n";
    write_unit_file(kList, list);
    ASSERT_EQ(lookstore_ctrl_init(), 0);
    EXPECT_EQ(read_unit_file(kList), list);
    EXPECT_EQ(files(kCopied), std::vector<std::string>{});
    EXPECT_TRUE(log_.has("lutcopied-conv: refused stored lut name or path: Warm.cube (stored-luts.cfg)\n"));
    EXPECT_TRUE(log_.has("lutcopied-conv: failed to convert: Cool.cube (missing.cube)\n"));
}

// The list is written again after every 32 entries converted and at the
// end, not after each (older firmware's lists could hold a thousand
// entries; written again after every one they cost minutes of flash writes
// at the first start): each time one synced write of the list as it is
// left, and one sync of its folder.
TEST_F(lutcopied_test, TheListIsWrittenOncePer32Entries)
{
    std::vector<stored_lut> luts;
    for (int i = 1; i <= 200; ++i)
        luts.push_back({std::to_string(i), "L" + std::to_string(i) + ".cube", "f" + std::to_string(i) + ".cube"});
    store(luts);
    // Every other stored file is missing: those entries stay in the list.
    for (int i = 2; i <= 200; i += 2)
        std::filesystem::remove(host(kStored + "f" + std::to_string(i) + ".cube"));
    ASSERT_EQ(lookstore_ctrl_init(), 0);

    EXPECT_EQ(files(kCopied).size(), 100u);
    const std::string left = read_unit_file(kList);
    EXPECT_EQ(std::count(left.begin(), left.end(), '\n'), 200) << "the 100 entries that failed, two lines each";
    // After the 32nd, 64th and 96th entry converted, and at the end.
    EXPECT_EQ(sim().writes(kList + ".tmp").syncs, 4);
    EXPECT_EQ(sim().writes("/media/flash/luts/stored").syncs, 4);
}

// The conversion of a thousand stored LUTs at the first starts, cut by a power
// loss at any moment: at each call that changes a file or folder, what a cut
// there would keep is worked out from what is on the medium. The list is
// kept as last synced or, once replaced but its folder not yet synced, as
// it stands; a copy not yet on the medium may be kept or not. Whichever is
// kept, no LUT is lost (each is either still listed with its stored file or
// copied for good), and the next start finds at most 32 of them listed and
// copied already, which it copies a second time under the next free name.
// The list is written about once per 32 entries, so that the conversion
// still takes seconds on the unit's flash.
TEST_F(lutcopied_test, PowerCutAtAnyMomentLosesNoLutAndCopiesFewTwice)
{
    constexpr int kLuts = 1000;
    std::vector<stored_lut> luts;
    for (int i = 0; i < kLuts; ++i)
        luts.push_back({std::to_string(i), "L" + std::to_string(i) + ".cube", "f" + std::to_string(i) + ".cube"});
    store(luts);
    const size_t list_size = read_unit_file(kList).size();

    // By entry: named by the list as last on the medium and as it stands,
    // copied (the copy's rename done), copied for good, stored file gone.
    std::vector<bool> synced_list(kLuts, true), list(kLuts, true), copied(kLuts), kept(kLuts), unlinked(kLuts);
    // A cut may keep either list: an entry one of them names whose copy
    // may be kept is copied again at the next start; one that either does
    // not name, or whose stored file may be gone, is lost unless its copy
    // is on the medium. Counted over all entries when a list changes, else
    // entry by entry as each changes.
    auto twice = [&](int i) { return copied[i] && (synced_list[i] || list[i]); };
    auto lost = [&](int i) { return !kept[i] && (!synced_list[i] || !list[i] || unlinked[i]); };
    int moments = 0, copied_twice = 0, lost_luts = 0, most_twice = 0, most_lost = 0;
    auto recount = [&] {
        copied_twice = lost_luts = 0;
        for (int i = 0; i < kLuts; ++i)
            copied_twice += twice(i), lost_luts += lost(i);
    };
    auto mark = [&](std::vector<bool> &flags, int i) {
        copied_twice -= twice(i), lost_luts -= lost(i);
        flags[i] = true;
        copied_twice += twice(i), lost_luts += lost(i);
    };
    std::vector<int> unsynced_copies;
    bool list_replaced = false, list_unsynced = false;
    auto entry_of = [](const std::string &name, const char *prefix, const char *suffix) {
        const size_t n = strlen(prefix), m = strlen(suffix);
        if (name.size() <= n + m || name.compare(0, n, prefix) != 0 || name.compare(name.size() - m, m, suffix) != 0)
            return -1;
        return std::stoi(name.substr(n, name.size() - n - m));
    };
    auto cut_here = [&] {
        ++moments;
        if (list_replaced) {
            list_replaced = false;
            list_unsynced = true;
            std::fill(list.begin(), list.end(), false);
            if (exists(kList)) {
                const std::string text = read_unit_file(kList);
                for (size_t at = 0; (at = text.find("luts.", at)) != std::string::npos; ++at)
                    if (text.compare(text.find('.', at + 5), 7, ".path: ") == 0)
                        list[std::stoi(text.substr(at + 5))] = true;
            }
            recount();
        }
        if (list_unsynced && sim().durable(kList)) {
            list_unsynced = false;
            synced_list = list;
            recount();
        }
        std::erase_if(unsynced_copies, [&](int i) {
            const bool durable = sim().durable(kCopied + luts[i].name);
            if (durable)
                mark(kept, i);
            return durable;
        });
        most_twice = std::max(most_twice, copied_twice);
        most_lost = std::max(most_lost, lost_luts);
    };
    sim().before_each_change([&](const std::string &call, const std::string &path, const std::string &to) {
        cut_here();
        if ((call == "rename" && to == kList) || (call == "unlink" && path == kList)) {
            list_replaced = true;
        } else if (const int i = call == "rename" ? entry_of(to, (kCopied + "L").c_str(), ".cube") : -1; i >= 0) {
            mark(copied, i);
            unsynced_copies.push_back(i);
        } else if (const int j = call == "unlink" ? entry_of(path, (kStored + "f").c_str(), ".cube") : -1; j >= 0) {
            mark(unlinked, j);
        }
    });
    // A start converts 999 at most; the next one the last.
    ASSERT_EQ(lookstore_ctrl_init(), 0);
    EXPECT_EQ(lutcopied_store_convert(), 0);
    sim().before_each_change(nullptr);
    cut_here();

    EXPECT_GT(moments, 4 * kLuts) << "a copy is made, written, synced and renamed, and its folder synced";
    EXPECT_EQ(most_lost, 0);
    EXPECT_LE(most_twice, 32);
    EXPECT_EQ(files(kCopied).size(), size_t{kLuts});
    EXPECT_EQ(files(kStored), std::vector<std::string>{});
    // Written 31 times, each time what is left: about half the list on
    // average, where writing it after every entry wrote 500 lists.
    const sim_platform::write_cost written = sim().writes(kList + ".tmp");
    EXPECT_LE(written.syncs, 32);
    EXPECT_LE(written.bytes, 16 * static_cast<long long>(list_size));
}

// A run cut short (the program killed, the power gone) at each step of
// taking the entries out: nothing stored is lost, and the next start
// finishes the list. Cut before the list is replaced, the next start copies
// the entries again under the next free names; cut after it, the stored
// files the list no longer names stay on the flash.
TEST_F(lutcopied_test, RunCutShortLosesNothing)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    struct {
        const char *where;
        const char *call;
        std::string path;
        std::vector<std::string> copied; // after the next start
        bool stored_files_go;
    } cuts[] = {
        {"while the list is replaced",
         "rename",
         kList + ".tmp",
         {"Cold.cube", "Cold_1.cube", "Keep.cube", "Keep_1.cube", "Warm.cube", "Warm_1.cube"},
         true},
        {"before the stored files are deleted",
         "unlink",
         kStored + "a.cube",
         {"Cold.cube", "Keep.cube", "Warm.cube"},
         false},
    };
    for (auto &cut : cuts) {
        SCOPED_TRACE(cut.where);
        std::filesystem::remove_all(host("/media/flash/looks"));
        std::filesystem::remove_all(host("/media/flash/luts"));
        lookstore_ctrl_uninit();
        ASSERT_EQ(lookstore_ctrl_init(), 0);
        // The entry whose file is gone stays: the list is written, not deleted.
        store({{"1", "Warm.cube", "a.cube"},
               {"2", "Cold.cube", "b.cube"},
               {"3", "Keep.cube", "c.cube"},
               {"4", "Gone.cube", "gone.cube"}});
        std::filesystem::remove(host(kStored + "gone.cube"));
        EXPECT_EXIT(
            {
                sim().exit_before(cut.call, cut.path, 9);
                lutcopied_store_convert();
                _exit(0);
            },
            testing::ExitedWithCode(9), "");
        EXPECT_EQ(read_unit_file(kCopied + "Warm.cube"), "stored a.cube");
        EXPECT_EQ(read_unit_file(kCopied + "Keep.cube"), "stored c.cube");

        EXPECT_EQ(lutcopied_store_convert(), 0);
        EXPECT_EQ(read_unit_file(kList), "luts.4.name: 'Gone.cube'\nluts.4.path: 'gone.cube'\n");
        EXPECT_FALSE(exists(kList + ".tmp"));
        EXPECT_EQ(files(kCopied), cut.copied);
        EXPECT_EQ(read_unit_file(kCopied + "Cold.cube"), "stored b.cube");
        EXPECT_EQ(exists(kStored + "b.cube"), !cut.stored_files_go);
    }
}

} // namespace
