// The list of simulated devices. Each device model adds its install call
// here, so that every program and test on the simulator sees the same
// monitor.
#include "sim/models/sim_audio.h"
#include "sim/models/sim_camera.h"
#include "sim/models/sim_display.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_i2c.h"
#include "sim/models/sim_msp430.h"
#include "sim/models/sim_mtd.h"
#include "sim/models/sim_sdcard.h"
#include "sim/models/sim_tvp.h"
#include "sim/models/sim_wireless.h"
#include "sim/sim_platform.h"

void sim_install_devices(sim_platform &sim)
{
    sim_display_install(sim);
    sim_sdcard_install(sim);
    sim_audio_install(sim);
    // The bus first: the chips' install calls attach to it.
    sim_i2c_install(sim);
    sim_mtd_install(sim);
    sim_msp430_install(sim);
    sim_fpga_install(sim);
    sim_tvp_install(sim);
    sim_wireless_install(sim);
    sim_camera_install(sim);
}
