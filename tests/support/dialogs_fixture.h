// A simulated monitor of 1280 x 800 with the services every dialog needs:
// timer tasks, input events, the responder stack, system messages, confirm
// dialogs and popup notices, with the fonts kt9_app gives them. Fixtures
// bring them up and down at the point of their own order where the
// program does.
#pragma once

#include "app/ui/confirm_ctrl.h"
#include "app/ui/popup.h"
#include "app/ui/sysmsg.h"
#include "widgets_fixture.h"

class dialogs_fixture : public widgets_fixture
{
protected:
    dialogs_fixture() : widgets_fixture(1280, 800) {}
    ~dialogs_fixture() override { stop_dialogs(); }

    // `popups` false leaves popup notices out, as for a world that never
    // shows one.
    void start_dialogs(bool popups = true);
    // In the reverse order; nothing when they are not up.
    void stop_dialogs();
    // Lets `ms` pass and runs the due timer tasks. On the auto-advancing
    // clock that is a sleep, and a driver thread's wait that ends unanswered
    // moves the clock too, by as much as the machine is slow; a test whose
    // checks need time to stand still between them puts the clock in manual
    // mode, and then only this moves it.
    void after(unsigned ms);

private:
    sysmsg_resources sysmsg_res_{};
    confirm_ctrl_resources confirm_res_{};
    popup_resources popup_res_{};
    bool started_ = false, popups_ = false;
};
