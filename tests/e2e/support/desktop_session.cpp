/*
 * Runs a program as a child process and works its windows from outside, over a separate X
 * connection. Program starts the child with a merged environment and sends its output to files,
 * which can be read while it runs. Display finds windows among the children of the root window,
 * reads their properties and sends them input. Nothing here is notified of changes, so waiting is
 * done by polling against a deadline. close_and_expect_exit joins the parts: it sends the close
 * request through Display, waits through Program and then reads the log from Home.
 */
#include "e2e/support/desktop_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

// Xlib last: it defines macros (None, Bool, Status, ...) that other headers do not expect.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace kestova::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that does not exist or cannot be opened gives an empty string, so a caller can poll for
// text before the file is there.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Counts matches that do not overlap, so "aa" occurs twice in "aaaa". The part must not be empty,
// or the search would not move forward.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool wait_until(const std::function<bool()>& ready, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // zero. It runs on the calling thread, and a slow check can overrun the timeout.
    while (!ready()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The folder must already exist, since opening the output files does not create it. The arguments
// need at least one entry, the program's path, which is not searched for in PATH.
Program::Program(const fs::path& dir, Options options) : out_(dir / "stdout.txt"), err_(dir / "stderr.txt") {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Applied over the inherited variables, so an entry replaces, adds or, without a value,
    // removes one.
    for (const auto& [name, value] : options.env) {
        if (value) {
            env[name] = *value;
        } else {
            env.erase(name);
        }
    }
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env)
        env_texts.push_back(name + "=" + value);
    // The pointers refer into env_texts, so they are taken only once that list is complete; adding
    // to it could move the strings.
    std::vector<char*> envp;
    for (auto& text : env_texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& arg : options.args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The child carries out these actions in the order they are added, before the program starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int pipe_ends[2] = {-1, -1};
    if (options.output == Output::File) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (options.output == Output::Closed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        // The child's copy of the read end must go too: left open, it would count as a reader and
        // writes would not fail.
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[0] != -1) {
        // Nobody reads standard output: the first write to it fails with EPIPE.
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
    }
    // posix_spawn returns its error instead of setting errno. Throwing from the constructor means
    // the destructor does not run, so no signal is sent to an unset pid.
    if (spawned != 0) throw std::runtime_error("spawn " + options.args.front());
}

Program::~Program() {
    // A child that was already waited for is left alone, as its pid may belong to another process
    // by now. Otherwise the wait after the kill keeps a zombie from staying behind.
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> Program::wait_for_exit(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            // An exit with 3 gives 3, an end by SIGKILL gives -9. The child is reaped here, so a
            // later call would find nothing and return none after its timeout.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

// A null name makes Xlib use the DISPLAY variable. The error handler set below applies to the
// whole process, not just to this connection.
Display::Display() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("no X display");
    // Windows come and go while they are looked at: a call on one that is gone fails quietly
    // (its result is checked) instead of ending the test.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

Display::~Display() { XCloseDisplay(display_); }

std::vector<XWindow> Display::windows_titled(const std::string& title) {
    std::vector<XWindow> found;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are listed, so a window that a window manager has put
    // inside a frame is not found.
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // The attributes are read only if the call succeeded; a window that went away after the
        // listing is skipped.
        if (XGetWindowAttributes(display_, children[i], &attributes) == 0 || attributes.map_state != IsViewable ||
            attributes.c_class == InputOnly) {
            continue;
        }
        if (text_property(children[i], "_NET_WM_NAME") == title) found.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return found;
}

std::optional<XWindow> Display::wait_for_window(const std::string& title, Clock::duration timeout) {
    std::optional<XWindow> window;
    wait_until(
        [&] {
            const auto found = windows_titled(title);
            // XQueryTree lists from bottom to top, so with several matches this is the lowest one
            // in the stack.
            if (!found.empty()) window = found.front();
            return window.has_value();
        },
        timeout);
    return window;
}

// A window that is gone gives 0 by 0.
std::pair<int, int> Display::size(XWindow window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return {};
    return {attributes.width, attributes.height};
}

std::optional<std::pair<int, int>> Display::min_size(XWindow window) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display_, window, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0) {
        return std::nullopt;
    }
    return std::pair{hints.min_width, hints.min_height};
}

std::pair<std::string, std::string> Display::wm_class(XWindow window) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) return {};
    // Copied into strings first, because Xlib allocated both names and they are freed next.
    std::pair<std::string, std::string> names{hint.res_name, hint.res_class};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

std::vector<std::pair<long, long>> Display::icon_sizes(XWindow window) {
    std::vector<std::pair<long, long>> sizes;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    if (XGetWindowProperty(display_, window, icon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return sizes;
    }
    // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits.
    const auto* values = reinterpret_cast<const long*>(data);
    for (unsigned long at = 0; at + 2 <= count;) {
        const long width = values[at];
        const long height = values[at + 1];
        sizes.emplace_back(width, height);
        // Each image is a width, a height and then one item per pixel. A 16 by 16 image at 0 takes
        // 2 + 256 items, so the next header is at 258.
        at += 2 + static_cast<unsigned long>(width * height);
    }
    XFree(data);
    return sizes;
}

void Display::click(XWindow window, int x, int y, bool ctrl) {
    int root_x = 0;
    int root_y = 0;
    ::Window child = 0;
    // The simulated pointer moves in screen coordinates, so the click lands on whatever window is
    // on top at that point.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
    // Control goes down before the button and up after it, so both button events carry the
    // modifier.
    if (ctrl) XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(display_, control, False, CurrentTime);
    // Sends the buffered requests without waiting for the program to handle them; callers must
    // wait for the effect.
    XFlush(display_);
}

// This only asks: the window stays until the program acts on the message.
void Display::close(XWindow window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

std::string Display::text_property(XWindow window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display_, name, False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    // The length is in 32-bit units, so at most 4096 bytes are read. A property that is missing or
    // not of type UTF8_STRING gives an empty text.
    if (XGetWindowProperty(display_, window, property, 0, 1024, False, utf8, &type, &format, &count, &after, &data) !=
            Success ||
        data == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return text;
}

// Removing the XDG variables matters because the child would otherwise inherit the caller's and
// write outside this home.
Environment Home::env() const {
    return {{"HOME", dir.path().string()},
            {"XDG_DATA_HOME", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_CACHE_HOME", std::nullopt}};
}

void screenshot(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    // The path is put in single quotes for the shell, so it must not contain one itself.
    const std::string command = "import -window root '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_GT(fs::file_size(path), 1000u);
}

void close_and_expect_exit(Display& display, XWindow main, Program& program, const Home& home) {
    display.close(main);
    const auto started = Clock::now();
    // The wait is far longer than the one second allowed, so an exit after 3 s is reported with
    // its duration and status, and only a longer hang stops at the assertion.
    const auto status = program.wait_for_exit(10s);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the window was closed";
    EXPECT_EQ(*status, 0) << program.err();
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    // Read only after the process has ended, when it can add nothing more to the log.
    EXPECT_NE(home.log_text().find("[kestova_lib::shell] Kestova exits with 0"), std::string::npos);
}

}  // namespace kestova::e2e
