#pragma once
// What whole-program tests of the desktop application share: the application as a process with
// its own environment (standard output and error in files), the X display it runs in as a window
// manager sees it (windows by title, sizes, icons, clicks, the close request), a temporary home
// with the paths the application writes to, waiting with a deadline, and screenshots kept as
// build artefacts. Tests with a window run under run_under_display.sh. Xlib stays in the source:
// its macros (None, Bool, Status, ...) break other headers.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

struct _XDisplay;

namespace kestova::e2e {

using Clock = std::chrono::steady_clock;
using XWindow = unsigned long;                                          // Xlib's Window
using Environment = std::map<std::string, std::optional<std::string>>;  // none removes the variable

std::string read_file(const std::filesystem::path& path);
std::vector<std::string> lines_of(const std::string& text);
std::size_t count_of(const std::string& text, const std::string& part);

// Polls `ready` every 20 ms until it holds or `timeout` has passed; whether it held.
bool wait_until(const std::function<bool()>& ready, Clock::duration timeout);

// A program run with its own environment; standard output and error go to files in `dir`
// (stdout.txt, stderr.txt). The destructor kills a program that is still running.
class Program {
public:
    enum class Output { File, Closed, BrokenPipe };
    struct Options {
        std::vector<std::string> args;
        Environment env;
        Output output = Output::File;
    };

    Program(const std::filesystem::path& dir, Options options);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    // The exit status (or -signal) once the program has ended within `timeout`.
    std::optional<int> wait_for_exit(Clock::duration timeout);
    pid_t pid() const { return pid_; }

    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// The display the tests run in, seen as a window manager would see it.
class Display {
public:
    Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    // The mapped top-level windows titled `title` that show something (GTK's input-only helper
    // windows, such as the one of a window drag without a window manager, carry the title too).
    std::vector<XWindow> windows_titled(const std::string& title);
    std::optional<XWindow> wait_for_window(const std::string& title, Clock::duration timeout);

    std::pair<int, int> size(XWindow window);
    std::optional<std::pair<int, int>> min_size(XWindow window);
    std::pair<std::string, std::string> wm_class(XWindow window);
    // The sizes of the images in _NET_WM_ICON.
    std::vector<std::pair<long, long>> icon_sizes(XWindow window);

    // A click of the primary button at (x, y) of the window, as the user makes it; `ctrl` holds
    // the Control key down meanwhile.
    void click(XWindow window, int x, int y, bool ctrl = false);
    // What a window manager sends when the user closes the window.
    void close(XWindow window);

private:
    std::string text_property(XWindow window, const char* name);

    _XDisplay* display_;
};

// A temporary home for one run of the application, with the paths it writes to.
struct Home {
    testing::TempDir dir;
    std::filesystem::path data = dir / ".local/share/app.morvane.desktop";
    std::filesystem::path log = data / "logs/Kestova.log";
    std::filesystem::path database = data / "garmin.db";
    std::filesystem::path config = dir / ".config";
    std::string log_text() const { return read_file(log); }
    // HOME set to the folder, the XDG folders left to their defaults under it.
    Environment env() const;
};

// Takes a picture of the whole display as <folder>/<name>.png.
void screenshot(const std::filesystem::path& folder, const std::string& name);

// Closes window `main` as the user would and expects the process to end with 0 within a second,
// its last record in the log.
void close_and_expect_exit(Display& display, XWindow main, Program& program, const Home& home);

}  // namespace kestova::e2e
