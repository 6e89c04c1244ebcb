#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace kestova::platform {

void guard_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // open() takes the lowest free descriptor: this one, since the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) ::close(opened);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kestova::platform
