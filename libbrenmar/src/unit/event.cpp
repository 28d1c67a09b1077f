#include "brenmar/unit/event.h"

#include <SDL/SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <unistd.h>

#include "brenmar/base/console_mode.h"
#include "brenmar/base/line_splitter.h"
#include "brenmar/base/linked_list.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/devices/msp430.h"

namespace
{

const char kPipePath[] = "/tmp/kt9-event";
constexpr size_t kMaxEventsPerCall = 100;

const event_map ev_maps[] = {
    {EVENT_INVALID, "invalid", EVENT_CATEGORY_INVALID},
    {EVENT_LOCK_CHANGE, "lock-change", EVENT_CATEGORY_SYSTEM},
    {EVENT_SCROLL_LEFT, "scroll-left", EVENT_CATEGORY_USER_INPUT},
    {EVENT_SCROLL_RIGHT, "scroll-right", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PUSH, "push", EVENT_CATEGORY_USER_INPUT},
    {EVENT_RELEASE, "release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_1_PRESS, "button-1-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_2_PRESS, "button-2-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_3_PRESS, "button-3-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_4_PRESS, "button-4-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_5_PRESS, "button-5-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_6_PRESS, "button-6-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_7_PRESS, "button-7-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_8_PRESS, "button-8-press", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_1_RELEASE, "button-1-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_2_RELEASE, "button-2-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_3_RELEASE, "button-3-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_4_RELEASE, "button-4-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_5_RELEASE, "button-5-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_6_RELEASE, "button-6-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_7_RELEASE, "button-7-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BUTTON_8_RELEASE, "button-8-release", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_1_IN, "prox-1-in", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_2_IN, "prox-2-in", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_3_IN, "prox-3-in", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_4_IN, "prox-4-in", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_1_OUT, "prox-1-out", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_2_OUT, "prox-2-out", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_3_OUT, "prox-3-out", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PROX_4_OUT, "prox-4-out", EVENT_CATEGORY_USER_INPUT},
    {EVENT_TOUCH_SWIPE_1, "touch-swipe-1", EVENT_CATEGORY_USER_INPUT},
    {EVENT_TOUCH_SWIPE_2, "touch-swipe-2", EVENT_CATEGORY_USER_INPUT},
    {EVENT_TOUCH_SWIPE_3, "touch-swipe-3", EVENT_CATEGORY_USER_INPUT},
    {EVENT_TOUCH_SWIPE_4, "touch-swipe-4", EVENT_CATEGORY_USER_INPUT},
    {EVENT_TOUCH_1, "touch-1", EVENT_CATEGORY_USER_INPUT},
    {EVENT_TOUCH_2, "touch-2", EVENT_CATEGORY_USER_INPUT},
    {EVENT_TOUCH_3, "touch-3", EVENT_CATEGORY_USER_INPUT},
    {EVENT_BOOTLOAD, "bootload", EVENT_CATEGORY_USER_INPUT},
    {EVENT_FACTORY_RESET, "factory-reset", EVENT_CATEGORY_USER_INPUT},
    {EVENT_PERIPHERAL_DETECT, "peripheral-detect", EVENT_CATEGORY_EXP_DETECT},
    {EVENT_EXPANSION_TRIG_2, "expansion-trig-2", EVENT_CATEGORY_EXP_DETECT},
    {EVENT_EXPANSION_TRIG_3, "expansion-trig-3", EVENT_CATEGORY_EXP_DETECT},
    {EVENT_EXPANSION_TRIG_4, "expansion-trig-4", EVENT_CATEGORY_EXP_DETECT},
    {EVENT_TALLY_CHANGE, "tally-change", EVENT_CATEGORY_EXP_DETECT},
    {EVENT_EXIT, "exit", EVENT_CATEGORY_USER_INPUT},
};
constexpr int kTypeCount = sizeof(ev_maps) / sizeof(ev_maps[0]);

const char *const category_names[] = {"invalid", "system", "user-input", "expansion-detect"};

struct {
    linked_list_t *event_queue;
    event_ui_mapping ui_mapping;
    // The button each held button's press was delivered as (0: not held),
    // index 1 to 8.
    int pressed_as[9];
    int ignore_userctrl;
    int inited;
} events;

unique_fd pipe_fd;
int stdin_fd = STDIN_FILENO;
// The longest line the pipe takes, line end included: an event's name with
// room for an info text, as one read of the pipe took it.
constexpr size_t kPipeMaxLine = 127;
constexpr size_t kPipeChunk = 4096;
// The most a pipe of Linux holds (its largest size): one call reads no
// more, whatever writers keep adding meanwhile.
constexpr size_t kPipeMaxDrain = 1u << 20;
line_splitter pipe_lines(kPipeMaxLine);
// Events read from the pipe and not yet queued.
std::deque<struct event> pipe_events;

event_type console_key(unsigned char byte)
{
    switch (byte) {
    case '\n': return EVENT_RELEASE;
    case 27: return EVENT_EXIT;
    case '!': return EVENT_BUTTON_1_PRESS;
    case '@': return EVENT_BUTTON_2_PRESS;
    case '#': return EVENT_BUTTON_3_PRESS;
    case '$': return EVENT_BUTTON_4_PRESS;
    case '%': return EVENT_BUTTON_5_PRESS;
    case '^': return EVENT_BUTTON_6_PRESS;
    case '&': return EVENT_BUTTON_7_PRESS;
    case '*': return EVENT_BUTTON_8_PRESS;
    case 's': return EVENT_TALLY_CHANGE;
    case 'z': return EVENT_FACTORY_RESET;
    case '0': return EVENT_PROX_1_IN;
    case 'a': return EVENT_PERIPHERAL_DETECT;
    case 'd': return EVENT_LOCK_CHANGE;
    case 'p': return EVENT_PUSH;
    case 'q': return EVENT_TOUCH_SWIPE_1;
    case 'w': return EVENT_TOUCH_SWIPE_2;
    case 'e': return EVENT_TOUCH_SWIPE_3;
    case 'r': return EVENT_TOUCH_SWIPE_4;
    case 't': return EVENT_TOUCH_1;
    case 'y': return EVENT_TOUCH_2;
    case 'u': return EVENT_TOUCH_3;
    default:
        if (byte >= '1' && byte <= '8')
            return static_cast<event_type>(EVENT_BUTTON_1_RELEASE + (byte - '1'));
        return EVENT_INVALID;
    }
}

int button_index(event_type t, bool *press)
{
    if (t >= EVENT_BUTTON_1_PRESS && t <= EVENT_BUTTON_8_PRESS) {
        *press = true;
        return t - EVENT_BUTTON_1_PRESS + 1;
    }
    if (t >= EVENT_BUTTON_1_RELEASE && t <= EVENT_BUTTON_8_RELEASE) {
        *press = false;
        return t - EVENT_BUTTON_1_RELEASE + 1;
    }
    return 0;
}

event_type remap(event_type t, event_ui_mapping mapping)
{
    bool press = false;
    int n = button_index(t, &press);
    if (n) {
        int m = n;
        switch (mapping) {
        case EVENT_UI_MAPPING_FLIP_V: {
            static const int flip_v[] = {0, 4, 3, 2, 1, 8, 7, 6, 5};
            m = flip_v[n];
            break;
        }
        case EVENT_UI_MAPPING_FLIP_H: m = n <= 4 ? n + 4 : n - 4; break;
        case EVENT_UI_MAPPING_FLIP_BOTH: m = 9 - n; break;
        default: break;
        }
        return static_cast<event_type>((press ? EVENT_BUTTON_1_PRESS : EVENT_BUTTON_1_RELEASE) + m - 1);
    }
    if ((mapping == EVENT_UI_MAPPING_FLIP_H || mapping == EVENT_UI_MAPPING_FLIP_BOTH) &&
        (t == EVENT_TOUCH_SWIPE_1 || t == EVENT_TOUCH_SWIPE_2))
        return t == EVENT_TOUCH_SWIPE_1 ? EVENT_TOUCH_SWIPE_2 : EVENT_TOUCH_SWIPE_1;
    return t;
}

void process_event(struct event *e)
{
    e->cat = EVENT_CATEGORY_INVALID;
    for (const auto &m : ev_maps)
        if (m.type == e->type)
            e->cat = m.cat;
    bool press = false;
    const int n = button_index(e->type, &press);
    if (n && !press && events.pressed_as[n]) {
        // The mapping can change while a button is held (auto rotation as
        // the rig turns): the release goes where its press went, or the
        // press would count as a hold of the other button.
        e->type = static_cast<event_type>(EVENT_BUTTON_1_RELEASE + events.pressed_as[n] - 1);
        events.pressed_as[n] = 0;
        return;
    }
    e->type = remap(e->type, events.ui_mapping);
    if (n && press)
        events.pressed_as[n] = e->type - EVENT_BUTTON_1_PRESS + 1;
}

void add_event(const struct event *e)
{
    auto *copy = static_cast<struct event *>(malloc(sizeof(struct event)));
    if (!copy)
        return;
    *copy = *e;
    process_event(copy);
    linked_list_append(events.event_queue, copy);
}

bool make_event(event_type type, struct event *e)
{
    e->cat = EVENT_CATEGORY_INVALID;
    e->type = type;
    e->msec = plat_monotonic_ms();
    e->info = 0;
    return true;
}

// The path holds a regular file when something wrote to it while no
// program had made the pipe ("echo exit > /tmp/kt9-event"). Such a file is
// only a leftover: it is replaced, so that the pipe works again. Anything
// else that is not a pipe is left alone and the pipe is not used.
bool replace_stale_file()
{
    struct stat st {
    };
    if (plat_lstat(kPipePath, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (plat_unlink(kPipePath) != 0 || plat_mkfifo(kPipePath, 0666) != 0)
        return false;
    LOGMSG(LOG_warn, "event pipe: replaced a stale file at %s\n", kPipePath);
    return true;
}

void pipe_init()
{
    if (plat_mkfifo(kPipePath, 0666) != 0) {
        if (errno == EEXIST) {
            LOGMSG(LOG_err, "event pipe already existed\n");
            struct stat st {
            };
            if (!replace_stale_file() && (plat_lstat(kPipePath, &st) != 0 || !S_ISFIFO(st.st_mode))) {
                LOGMSG(LOG_err, "failed to create event pipe: [%d] %s\n", EEXIST, strerror(EEXIST));
                return;
            }
        } else {
            int err = errno;
            LOGMSG(LOG_err, "failed to create event pipe: [%d] %s\n", err, strerror(err));
            return;
        }
    }
    pipe_fd.reset(plat_open(kPipePath, O_RDONLY | O_NONBLOCK));
    if (!pipe_fd) {
        int err = errno;
        LOGMSG(LOG_err, "failed to open event pipe: [%d] %s\n", err, strerror(err));
    }
}

void refuse_pipe_text(const std::string &text)
{
    LOGMSG(LOG_err, "invalid content read from event pipe: [%s]\n", log_printable(text).c_str());
}

void drop_pipe_line(const std::string &start, size_t length)
{
    LOGMSG(LOG_err, "event pipe: dropped a line of %zu bytes, longer than any event: [%s...]\n", length,
           log_printable(start).c_str());
}

void take_pipe_line(std::string line)
{
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        LOGMSG(LOG_warn, "event: info not currently supported (%s)\n", log_printable(line.substr(colon + 1)).c_str());
        line.erase(colon);
    }
    for (int i = 1; i < kTypeCount; ++i) {
        if (line == ev_maps[i].type_name) {
            struct event e {
            };
            make_event(ev_maps[i].type, &e);
            pipe_events.push_back(e);
            return;
        }
    }
    LOGMSG(LOG_err, "invalid event id read from event pipe: [%s]\n", log_printable(line).c_str());
}

// Takes the lines of what was read; a line over the bound is dropped whole.
void split_pipe_lines()
{
    std::string text;
    size_t length = 0;
    for (;;) {
        switch (pipe_lines.next(&text, &length)) {
        case line_splitter::NEED_MORE: return;
        case line_splitter::LINE: take_pipe_line(std::move(text)); break;
        case line_splitter::DROPPED: drop_pipe_line(text, length); break;
        }
    }
}

// Reads what the pipe holds, so that text that is no event (a flood of it
// included) is gone in one call and an event written after it is taken at
// once. Only the events taken bound a call: with enough of them waiting,
// the rest stays in the pipe, which holds its writers back.
//
// A line is what ends with a line end, however many writes carry it: text
// without one waits for the rest while a writer keeps the pipe open, and
// is refused once every writer has gone (a shell's "printf push >" ends
// its line so). A line over the bound is dropped whole when its end
// comes.
void pipe_drain()
{
    char buf[kPipeChunk];
    size_t total = 0;
    while (pipe_events.size() < kMaxEventsPerCall && total < kPipeMaxDrain) {
        const ssize_t n = plat_read(pipe_fd.get(), buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            int err = errno;
            LOGMSG(LOG_err, "failed to read from event pipe: [%d] %s\n", err, strerror(err));
            return;
        }
        if (n < 0)
            return;
        if (n == 0) {
            std::string text;
            size_t length = 0;
            switch (pipe_lines.end_line(&text, &length)) {
            case line_splitter::NEED_MORE: break;
            case line_splitter::LINE: refuse_pipe_text(text); break;
            case line_splitter::DROPPED: drop_pipe_line(text, length); break;
            }
            return;
        }
        total += static_cast<size_t>(n);
        pipe_lines.append(buf, static_cast<size_t>(n));
        split_pipe_lines();
    }
}

bool pipe_get_event(struct event *e)
{
    pipe_drain();
    if (pipe_events.empty())
        return false;
    *e = pipe_events.front();
    pipe_events.pop_front();
    return true;
}

bool stdin_get_event(struct event *e)
{
    // A background job's read of its terminal would stop it; the keys
    // typed meanwhile are the shell's.
    if (!console_mode_follow())
        return false;
    struct pollfd pfd = {stdin_fd, POLLIN, 0};
    int rc = plat_poll(&pfd, 1, 0);
    if (rc < 0) {
        int err = errno;
        if (err != EINTR)
            LOGMSG(LOG_err, "unable to wait for input: [%d] %s\n", err, strerror(err));
        return false;
    }
    if (rc == 0 || !(pfd.revents & (POLLIN | POLLHUP)))
        return false;
    unsigned char buf[4];
    ssize_t n = plat_read(stdin_fd, buf, sizeof(buf));
    if (n < 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to read from input: [%d] %s\n", err, strerror(err));
        return false;
    }
    if (n == 1) {
        event_type t = console_key(buf[0]);
        return t != EVENT_INVALID && make_event(t, e);
    }
    if (n == 3 && buf[0] == 27 && buf[1] == '[') {
        if (buf[2] == 'A' || buf[2] == 'D')
            return make_event(EVENT_SCROLL_LEFT, e);
        if (buf[2] == 'B' || buf[2] == 'C')
            return make_event(EVENT_SCROLL_RIGHT, e);
    }
    return false;
}

bool sdl_get_event(struct event *e)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Event ev;
    if (!SDL_PollEvent(&ev))
        return false;
    if (ev.type == SDL_QUIT)
        return make_event(EVENT_EXIT, e);
    if (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP)
        return false;
    SDLKey key = ev.key.keysym.sym;
    bool down = ev.type == SDL_KEYDOWN;
    if (key == SDLK_RETURN)
        return make_event(down ? EVENT_PUSH : EVENT_RELEASE, e);
    if (key >= SDLK_1 && key <= SDLK_8)
        return make_event(
            static_cast<event_type>((down ? EVENT_BUTTON_1_PRESS : EVENT_BUTTON_1_RELEASE) + (key - SDLK_1)), e);
    if (!down)
        return false;
    switch (key) {
    case SDLK_0: return make_event(EVENT_PROX_1_IN, e);
    case SDLK_a: return make_event(EVENT_PERIPHERAL_DETECT, e);
    case SDLK_d: return make_event(EVENT_LOCK_CHANGE, e);
    case SDLK_s: return make_event(EVENT_TALLY_CHANGE, e);
    case SDLK_z: return make_event(EVENT_FACTORY_RESET, e);
    case SDLK_UP:
    case SDLK_LEFT: return make_event(EVENT_SCROLL_LEFT, e);
    case SDLK_DOWN:
    case SDLK_RIGHT: return make_event(EVENT_SCROLL_RIGHT, e);
    default: return false;
    }
}

void queue_events()
{
    int start = linked_list_size(events.event_queue);
    for (;;) {
        bool queued = false;
        struct event e {
        };
        if (pipe_fd && pipe_get_event(&e)) {
            add_event(&e);
            queued = true;
        }
        if (stdin_get_event(&e)) {
            add_event(&e);
            queued = true;
        }
        if (sdl_get_event(&e)) {
            add_event(&e);
            queued = true;
        }
        // Without the MSP430 (it failed to start) there is nothing to ask,
        // and asking would log on every pass.
        if (msp430_is_initialized() && msp430_get_event(&e) == 1) {
            add_event(&e);
            queued = true;
        }
        if (!queued || static_cast<size_t>(linked_list_size(events.event_queue) - start) >= kMaxEventsPerCall)
            return;
    }
}

void drop_user_input()
{
    linked_node_t *node = events.event_queue->head;
    while (node) {
        auto *e = static_cast<struct event *>(node->data);
        linked_node_t *next = node->next;
        // The exit request comes only from the development inputs (pipe,
        // console, SDL keys), never from the unit's controls: a program
        // showing a terminal message must still be able to end.
        if (e->cat == EVENT_CATEGORY_USER_INPUT && e->type != EVENT_EXIT) {
            free(e);
            linked_list_remove_node(events.event_queue, node);
        }
        node = next;
    }
}

} // namespace

int event_init(void)
{
    if (events.inited) {
        LOGMSG(LOG_err, "event interface already initialized\n");
        return -1;
    }
    events.event_queue = linked_list_create();
    if (!events.event_queue)
        return -1;
    events.ui_mapping = EVENT_UI_MAPPING_NONE;
    std::fill(std::begin(events.pressed_as), std::end(events.pressed_as), 0);
    events.ignore_userctrl = 0;

    // Single key presses arrive without a line end.
    console_mode_keys(stdin_fd);
    pipe_lines.clear();
    pipe_events.clear();
    pipe_init();
    events.inited = 1;
    return 0;
}

void event_uninit(void)
{
    if (!events.inited)
        return;
    plat_unlink(kPipePath);
    pipe_fd.reset();
    console_mode_restore();
    pipe_lines.clear();
    pipe_events.clear();
    while (void *e = linked_list_pop(events.event_queue))
        free(e);
    linked_list_destroy(events.event_queue);
    events.event_queue = nullptr;
    events.inited = 0;
}

int event_get(struct event *e)
{
    if (!events.inited) {
        LOGMSG(LOG_err, "events: not initialized\n");
        return -1;
    }
    queue_events();
    if (events.ignore_userctrl)
        drop_user_input();
    linked_node_t *head = events.event_queue->head;
    if (!head)
        return 0;
    auto *queued = static_cast<struct event *>(head->data);
    *e = *queued;
    free(queued);
    linked_list_remove_node(events.event_queue, head);
    return 1;
}

void event_ignore_user_input_set(int ignore)
{
    if (!events.inited) {
        LOGMSG(LOG_err, "events: not initialized\n");
        return;
    }
    ignore = ignore ? 1 : 0;
    if (ignore == events.ignore_userctrl)
        return;
    events.ignore_userctrl = ignore;
    if (ignore) {
        LOGMSG(LOG_dbg, "events: ignoring user events\n");
        return;
    }
    // Input given while a message was shown is never acted on.
    queue_events();
    drop_user_input();
    LOGMSG(LOG_dbg, "events: stopped ignoring user events\n");
}

void event_ui_mapping_set(enum event_ui_mapping mapping) { events.ui_mapping = mapping; }

const char *event_type_name(enum event_type type)
{
    for (const auto &m : ev_maps)
        if (m.type == type)
            return m.type_name;
    return nullptr;
}

const char *event_category_name(enum event_category category)
{
    if (static_cast<unsigned>(category) > 3)
        return nullptr;
    return category_names[category];
}
