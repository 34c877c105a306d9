/*
 * Tests the debug log: how QualifiedFunctionName reduces a compiler's function signature to a
 * qualified name, and the entries that LogLine, LogRaw and WriteDebugOutput put on the captured
 * debug channel, from the padded prefix fields to the UTF-8 body and the line end.
 */
#include "util/Log.h"

#include "platform/Environment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using util::log_detail::QualifiedFunctionName;

// Declared constexpr, so the reduction is shown to work at compile time.
constexpr auto kNamed = QualifiedFunctionName("static unsigned int Utils::Thread::CallBack(void*)");

TEST(LogTest, QualifiedNamesComeFromTheCompilersSignature)
{
    struct Case {
        std::wstring expected;
        std::wstring actual;
    };
    // Return types, parameter lists, const qualifiers and "[with ...]" bindings are dropped. A
    // local type or lambda keeps the enclosing function's name, and a lambda becomes <lambda>.
    const Case cases[] = {
        {L"Utils::Thread::CallBack", kNamed.text},
        {L"CurlClient::Start", QualifiedFunctionName("int CurlClient::Start()").text},
        {L"CDownloadInstaller::Start::DownloadStage",
         QualifiedFunctionName(
             "void CDownloadInstaller::Start()::DownloadStage::operator()(int, double) const")
             .text},
        {L"CDownloadInstaller::Start::<lambda>",
         QualifiedFunctionName("CDownloadInstaller::Start()::<lambda(int, double)>").text},
        {L"X<T>::f", QualifiedFunctionName("void X<T>::f() const [with T = int]").text},
        {L"Ns::Parse", QualifiedFunctionName(
                           "std::map<std::basic_string<wchar_t>, int> Ns::Parse(const wchar_t*)")
                           .text},
        {L"main", QualifiedFunctionName("int main()").text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Declared inside the anonymous namespace, so the prefix shows "{anonymous}::Widget::LogBoth".
struct Widget {
    static void LogBoth()
    {
        LogLine(L"code=%d", 7);
        LogRaw(L"raw");
    }
};

TEST(LogTest, EntriesCarryThePrefixTheQualifiedNameAndTheirLineEnds)
{
    test::DebugCapture capture;
    Widget::LogBoth();
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::regex line(
        R"(^<P\d{5,}><T\d{5,}><\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}>\(\{anonymous\}::Widget::LogBoth\)<\d{4}>: code=7\r\n$)");
    EXPECT_TRUE(std::regex_match(entries[0], line)) << entries[0];
    // LogRaw writes its text as given, so this entry ends in ">: raw" rather than a CRLF.
    EXPECT_EQ(entries[1].substr(entries[1].size() - 6), ">: raw") << "no line end added";
    // The expected process field pads the id with zeros to five digits: 4321 gives "<P04321>",
    // while an id of six or more digits is kept whole.
    const std::string pid =
        "<P" +
        std::string(
            5 - std::min<std::size_t>(5, std::to_string(platform::CurrentProcessId()).size()),
            '0') +
        std::to_string(platform::CurrentProcessId()) + ">";
    EXPECT_EQ(entries[0].rfind(pid, 0), 0u) << entries[0];
}

TEST(LogTest, PrefixFieldsArePaddedButNeverCut)
{
    test::DebugCapture capture;
    // Arguments follow the prefix format: process, thread, year, month, day, hour, minute, second,
    // millisecond, function name and line, then the body's own arguments.
    WriteDebugOutput(TOVANEL_LOG_PREFIX_FORMAT L"progress:%f%%", 123456, 42, 2024, 3, 7, 9, 5, 3, 7,
                     L"CurlClient::ProgressCallback", 12345, 50.0);
    WriteDebugOutput(TOVANEL_LOG_PREFIX_FORMAT L"plain text", 1, 2, 2024, 12, 31, 23, 59, 59, 999,
                     L"Utils::CheckNetwork", 7);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "<P123456><T00042><2024-03-07 09:05:03.007>(CurlClient::ProgressCallback)"
                          "<12345>: progress:50.000000%");
    EXPECT_EQ(entries[1], "<P00001><T00002><2024-12-31 23:59:59.999>(Utils::CheckNetwork)<0007>: "
                          "plain text");
}

TEST(LogTest, WideTextReachesTheChannelAsUtf8InOneEntry)
{
    test::DebugCapture capture;
    LogLine(L"error:%d:%ls", 6, L"\u65E0\u6CD5\u89E3\u6790");
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find(">: error:6:\xE6\x97\xA0\xE6\xB3\x95\xE8\xA7\xA3\xE6\x9E\x90\r\n"),
              std::string::npos)
        << entries[0];
}

} // namespace
