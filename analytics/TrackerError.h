#pragma once

#include <stdexcept>
#include <string>

namespace usage_analytics {

// The error the tracker layer raises for bad input: where it was raised and why.
class TrackerError : public std::runtime_error {
public:
    TrackerError(std::string file, std::string function, int line, const std::string& message)
        : std::runtime_error(message)
        , m_File(std::move(file))
        , m_Function(std::move(function))
        , m_Line(line)
    {
    }

    const std::string& File() const { return m_File; }
    const std::string& Function() const { return m_Function; }
    int Line() const { return m_Line; }
    std::string Message() const { return what(); }

private:
    std::string m_File;
    std::string m_Function;
    int m_Line;
};

} // namespace usage_analytics
