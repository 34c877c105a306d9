// Time from starting a program to its first frame on the screen, measured from outside: the
// program is started, and the X server is asked every millisecond for a top-level window of the
// given size that is mapped and shows something other than black in its middle.
//
// usage: first_frame WIDTH HEIGHT PROGRAM [ARGUMENTS...]   (DISPLAY names the X server)
// Prints the milliseconds; the program is ended afterwards.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

bool Painted(Display* display, Window window, int width, int height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width != width || attributes.height != height)
        return false;
    XImage* image = XGetImage(display, window, width / 2, height / 4, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFF) != 0;
}

// A window of that size among the root's children (and theirs: some servers reparent).
bool Find(Display* display, Window parent, int width, int height, int depth)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = Painted(display, children[i], width, height) ||
                (depth < 2 && Find(display, children[i], width, height, depth + 1));
    if (children != nullptr)
        XFree(children);
    return found;
}

int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0; // a window that went between the query and the look
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: first_frame WIDTH HEIGHT PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("first_frame: no X display\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (posix_spawn(&child, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::fputs("first_frame: cannot start the program\n", stderr);
        return 2;
    }
    const auto deadline = start + std::chrono::seconds(30);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        shown = Find(display, DefaultRootWindow(display), width, height, 0);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    if (!shown) {
        std::fputs("first_frame: no frame within 30 s\n", stderr);
        return 1;
    }
    std::printf("%.1f\n", elapsed);
    return 0;
}
