#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "sim/sim_control.h"
#include "sim_fixture.h"

namespace
{

class sim_control_test : public sim_test
{
protected:
    void SetUp() override { ASSERT_EQ(sim_control_start(sim()), 0); }
    void TearDown() override { sim_control_stop(); }
    // A writer that waits while the channel reads: more than a pipe holds
    // gets through.
    void send(const std::string &text)
    {
        int fd = open((sim().root() + "/.sim/control").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (size_t done = 0; done < text.size();) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
        close(fd);
    }
    std::string answers() const { return read_host_file(sim_->root() + "/.sim/control.out"); }
};

// A line over the bound (4096 bytes with its line end) is refused whole,
// however long it grows, without being kept or echoed; the next line is a
// command again.
TEST_F(sim_control_test, ALineOverTheBoundIsRefusedWholeAndTheNextIsCarriedOut)
{
    send(std::string(1 << 20, 'x'));
    send("state\nclock " + std::string(4088, ' ') + "\n");
    ASSERT_TRUE(eventually([&] { return answers().find("clock: ") != std::string::npos; })) << answers().size();
    const std::string dropped = "> " + std::string(40, 'x') +
                                "...\nerror: a line of 1048582 bytes, longer than 4096: not carried out\n"
                                "> clock " +
                                std::string(4088, ' ') + "\nclock: ";
    EXPECT_EQ(answers().rfind(dropped, 0), 0u) << answers().substr(0, 200);
}

// A command is what ends with a line end, however many writes carry it.
TEST_F(sim_control_test, ALineSplitAcrossWritesIsOneCommand)
{
    send("sta");
    send("te\n");
    ASSERT_TRUE(eventually([&] { return !answers().empty(); }));
    EXPECT_EQ(answers().rfind("> state\n", 0), 0u) << answers();
}

} // namespace
