#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A private session bus with a stand-in desktop portal on it: OpenURI notes the addresses it is
// asked to open; FileChooser answers each OpenFile with the response and address the test set.
// While it lives, DBUS_SESSION_BUS_ADDRESS points at the private bus.
class FakePortal {
public:
    FakePortal();
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool IsRunning() const;
    // The private bus's address ("unix:path=...").
    std::string Address() const;
    // The chooser's next answers: 0 with `uri` chosen, 1 cancelled; given `after` that long
    // after the question, or never (until the request is closed) for nullopt.
    void Answer(unsigned response, const std::string& uri,
                std::optional<std::chrono::milliseconds> after = std::chrono::milliseconds(0));
    // How many of the chooser's requests their caller closed before an answer.
    int ClosedRequests() const;

    std::vector<std::string> Opened() const;
    // What OpenFile was asked: the title, and the "directory" and "current_folder" options.
    struct Request {
        std::string title;
        bool directory = false;
        std::string currentFolder;
    };
    std::vector<Request> Requests() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};

} // namespace test
