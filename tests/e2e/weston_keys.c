/* A Weston module for tests: a keyboard on a seat of its own, pressed through a FIFO, since the
 * headless backend has no input devices. Each line written to $TESSAROLL_WESTON_KEYS names evdev
 * key codes, pressed in order and released in reverse: "29 16" is Ctrl+Q.
 *
 * weston --backend=headless-backend.so --modules=/path/to/weston_keys.so */

#include <libweston/libweston.h>
#include <weston/weston.h>

#include <wayland-server-core.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Exported by libweston but declared only in its internal header. */
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* ec, const char* seat_name);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

struct keys {
    struct weston_seat seat;
    int fd;
    char line[256];
    size_t used;
};

static void key(struct keys* keys, uint32_t code, enum wl_keyboard_key_state state) {
    struct timespec now;
    weston_compositor_get_time(&now);
    notify_key(&keys->seat, &now, code, state, STATE_UPDATE_AUTOMATIC);
}

static void press_line(struct keys* keys, char* line) {
    uint32_t codes[16];
    int count = 0;
    for (char* word = strtok(line, " "); word && count < 16; word = strtok(NULL, " "))
        codes[count++] = (uint32_t)strtoul(word, NULL, 10);
    for (int i = 0; i < count; ++i)
        key(keys, codes[i], WL_KEYBOARD_KEY_STATE_PRESSED);
    for (int i = count - 1; i >= 0; --i)
        key(keys, codes[i], WL_KEYBOARD_KEY_STATE_RELEASED);
}

static int readable(int fd, uint32_t mask, void* data) {
    struct keys* keys = data;
    (void)mask;
    ssize_t got = read(fd, keys->line + keys->used, sizeof keys->line - 1 - keys->used);
    if (got <= 0)
        return 0;
    keys->used += (size_t)got;
    keys->line[keys->used] = '\0';
    char* end;
    while ((end = strchr(keys->line, '\n')) != NULL) {
        *end = '\0';
        press_line(keys, keys->line);
        keys->used -= (size_t)(end + 1 - keys->line);
        memmove(keys->line, end + 1, keys->used + 1);
    }
    if (keys->used == sizeof keys->line - 1)
        keys->used = 0; /* a line too long for anything: dropped */
    return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
    (void)argc;
    (void)argv;
    const char* path = getenv("TESSAROLL_WESTON_KEYS");
    if (!path)
        return -1;
    struct keys* keys = zalloc(sizeof *keys);
    if (!keys)
        return -1;
    /* Opened for writing too, so that a writer closing it never leaves us reading an endless end. */
    keys->fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (keys->fd < 0) {
        free(keys);
        return -1;
    }
    weston_seat_init(&keys->seat, compositor, "keys");
    if (weston_seat_init_keyboard(&keys->seat, NULL) < 0)
        return -1;
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), keys->fd, WL_EVENT_READABLE,
                         readable, keys);
    return 0;
}
