// The simulated capture device's record of requests over a long run.
#include "sim/models/sim_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include "brenmar/base/platform.h"
#include "sim_fixture.h"

namespace
{

class sim_camera_test : public sim_test
{
};

TEST_F(sim_camera_test, TheJournalKeepsTheNewestRequestsOnly)
{
    auto camera = std::dynamic_pointer_cast<sim_camera>(sim().find_device(sim_camera::kPath));
    ASSERT_NE(camera, nullptr);
    int fd = plat_open(sim_camera::kPath, O_RDWR, 0);
    ASSERT_GE(fd, 0);
    camera->clear_journal();
    // A day's frames would be millions of requests.
    for (unsigned i = 0; i < sim_camera::kJournalLines + 5; ++i) {
        unsigned input = i % 2;
        ASSERT_EQ(plat_ioctl(fd, VIDIOC_S_INPUT, &input), 0);
    }
    const std::vector<std::string> j = camera->journal();
    ASSERT_EQ(j.size(), sim_camera::kJournalLines);
    EXPECT_EQ(j.front(), "VIDIOC_S_INPUT 1") << "the first five are gone";
    EXPECT_EQ(j.back(), "VIDIOC_S_INPUT 0");
    plat_close(fd);
}

} // namespace
