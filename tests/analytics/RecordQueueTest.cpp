/*
 * Tests RecordQueue, which holds up to 1024 records in memory and uploads them to a collector in
 * batches of 30. Each batch goes out as a percent-encoded form post flagged gzip=1, and whatever
 * is left is saved to a staging file on Close or destruction and restored later. The tests cover
 * batch framing, that only status 200 counts as success, and that overflow drops the oldest
 * records. They also cover how a failed batch is put back, skipping damaged staging lines, and
 * tracking through the Sdk from several threads.
 */
#include "analytics/RecordQueue.h"

#include "analytics/PropertySet.h"
#include "analytics/Sdk.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <thread>

namespace {

using usage_analytics::PropertySet;
using usage_analytics::RecordQueue;

// A one-field record whose n identifies it in uploads and staging lines.
PropertySet Record(int n)
{
    PropertySet message;
    message.SetNumber("n", n);
    return message;
}

// Parses one JSON record per line and returns their n values in file order.
std::vector<int> Numbers(const std::string& lines)
{
    std::vector<int> numbers;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        Json::Value record;
        std::istringstream(line) >> record;
        numbers.push_back(record["n"].asInt());
    }
    return numbers;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

class RecordQueueTest : public ::testing::Test {
protected:
    std::string Collector() const { return m_Server.Url("/sa?project=pc"); }
    std::string Staging() const { return test::Utf8(m_Dir / L"staging"); }
    std::vector<int> Saved() const { return Numbers(test::ReadFile(m_Dir / L"staging")); }
    // Keeps only the bodies posted to the collector path and ignores any other request the test
    // server saw.
    std::vector<std::string> Posts() const
    {
        std::vector<std::string> bodies;
        for (const auto& request : m_Server.Requests())
            if (request.path == "/sa?project=pc")
                bodies.push_back(request.body);
        return bodies;
    }

    test::TestServer m_Server;
    test::TempDir m_Dir;
};

TEST_F(RecordQueueTest, ThirtyOneRecordsGoInTwoRequestsAndArriveAsTracked)
{
    // 31 records make one full batch of 30 and one batch of a single record. The expected text
    // closes the first JSON array after record 30.
    RecordQueue queue(Collector(), Staging());
    std::string expected = "[";
    for (int n = 1; n <= 31; ++n) {
        queue.AddRecord(Record(n));
        expected += (n > 1 ? "," : "") + Record(n).ToJson();
        if (n == 30)
            expected += "]";
    }
    EXPECT_TRUE(queue.FlushAll());
    const auto batches = m_Server.Collected();
    ASSERT_EQ(batches.size(), 2u);
    // The two arrays the server received, joined, must hold the records in the order they were
    // added.
    EXPECT_EQ(batches[0] + batches[1],
              expected.substr(0, expected.find(']') + 1) + "[" + Record(31).ToJson() + "]");
    const auto requests = m_Server.Requests();
    for (const auto& body : Posts()) {
        // A body is data_list=, then the encoded payload, then &gzip=1. The prefix is 10
        // characters and both ends together are 17.
        ASSERT_GE(body.size(), 20u);
        EXPECT_EQ(body.rfind("data_list=", 0), 0u);
        EXPECT_EQ(body.substr(body.size() - 7), "&gzip=1");
        const std::string data = body.substr(10, body.size() - 17);
        EXPECT_EQ(data.find_first_of("+/="), std::string::npos)
            << "Base64 symbols are percent-encoded";
    }
    EXPECT_EQ(requests.back().userAgent, "UsageAnalytics CPP SDK 0.7");
    EXPECT_EQ(requests.back().contentType, "application/x-www-form-urlencoded");
    EXPECT_TRUE(queue.FlushBatch()) << "an empty queue needs no request";
    EXPECT_EQ(Posts().size(), 2u);
}

TEST_F(RecordQueueTest, OnlyStatus200IsSuccessAndFailedBatchesComeBackInFront)
{
    // Any status but 200 is a failure, including other 2xx codes. Each status gets its own staging
    // file so the runs do not mix.
    for (const char* status : {"201", "204", "500"}) {
        SCOPED_TRACE(status);
        m_Server.CollectorStatus(status);
        const std::wstring staging = m_Dir / (L"staging-" + std::wstring(status, status + 3));
        RecordQueue queue(Collector(), test::Utf8(staging));
        for (int n = 1; n <= 3; ++n)
            queue.AddRecord(Record(n));
        ::testing::internal::CaptureStderr();
        // A failed flush prints one line starting with the failure text, keeps all three records
        // queued in order, and Close then saves them.
        EXPECT_FALSE(queue.FlushAll());
        EXPECT_EQ(
            ::testing::internal::GetCapturedStderr().rfind("UsageAnalytics SDK send failed: ", 0),
            0u);
        EXPECT_EQ(queue.Size(), 3u);
        queue.Close();
        EXPECT_EQ(Numbers(test::ReadFile(staging)), Range(1, 3));
    }
}

TEST_F(RecordQueueTest, TheQueueKeepsTheNewest1024)
{
    RecordQueue queue(Collector(), Staging());
    // The 1025th record pushes out the oldest, so 2 to 1025 remain and are saved in that order.
    for (int n = 1; n <= 1025; ++n)
        queue.AddRecord(Record(n));
    EXPECT_EQ(queue.Size(), 1024u);
    queue.Close();
    EXPECT_EQ(Saved(), Range(2, 1025));
}

TEST_F(RecordQueueTest, AFailedBatchPutsBackOnlyWhatStillFits)
{
    m_Server.CollectorStatus("hang"); // the upload times out after 3 seconds
    RecordQueue queue(Collector(), Staging());
    for (int n = 1; n <= 30; ++n)
        queue.AddRecord(Record(n));
    // The upload runs on its own thread so records can be added while the batch is out. Stderr
    // capture starts and ends inside that thread.
    std::thread upload([&] {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(queue.FlushBatch());
        ::testing::internal::GetCapturedStderr();
    });
    while (queue.Size() != 0)
        std::this_thread::yield(); // the batch left the queue
    // 1000 new records arrive while the batch is out. When it fails, only 1024 - 1000 = 24 of its
    // 30 fit back in front, so records 1 to 6 are lost.
    for (int n = 1001; n <= 2000; ++n)
        queue.AddRecord(Record(n));
    upload.join();
    queue.Close();
    std::vector<int> expected = Range(7, 30); // the batch's newest 24, in front
    for (int n = 1001; n <= 2000; ++n)
        expected.push_back(n);
    EXPECT_EQ(Saved(), expected);
}

TEST_F(RecordQueueTest, TheStagingFileIsRestoredOnceInFrontAndEmptied)
{
    std::string lines;
    for (int n = 1; n <= 2000; ++n)
        lines += Record(n).ToJson() + "\r\n";
    test::WriteFile(m_Dir / L"staging", lines);
    m_Server.CollectorStatus("500");
    RecordQueue queue(Collector(), Staging());
    // This record is queued before the staged lines are put back in front. That leaves room for
    // 1023 of them, the newest ones 978 to 2000, ahead of 5000. Lines ending in CR LF are read
    // like LF lines.
    queue.AddRecord(Record(5000));
    ::testing::internal::CaptureStderr();
    // After this flush the staging file is empty, and only Close writes the kept records back.
    queue.FlushBatch();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::ReadFile(m_Dir / L"staging"), "") << "emptied once read";
    queue.Close();
    std::vector<int> expected = Range(978, 2000); // 1023 fit before the one queued since
    expected.push_back(5000);
    EXPECT_EQ(Saved(), expected);
}

TEST_F(RecordQueueTest, AFullQueueDropsTheStagingFileAndDamagedLinesAreSkipped)
{
    // A queue that is already full restores none of the staged line.
    test::WriteFile(m_Dir / L"staging", Record(1).ToJson() + "\n");
    {
        RecordQueue queue(Collector(), Staging());
        for (int n = 100; n < 100 + 1024; ++n)
            queue.AddRecord(Record(n));
        queue.Close();
    }
    EXPECT_EQ(Saved().front(), 100) << "nothing restored into a full queue";

    // Damaged input: binary bytes, a blank line, plain text, a line cut before its closing brace,
    // and a brace-framed line of 2 << 20 (2097152) bytes of x. The last record has no line end yet
    // still counts.
    const std::string damaged = std::string("\x00\x01\xFF{binary}\n", 12) + "\n" +
                                Record(1).ToJson() + "\n" + "not a record\n" + "{\"n\":2,\"cut" +
                                "\n" + "{" + std::string(2 << 20, 'x') + "}\n" + Record(3).ToJson();
    test::WriteFile(m_Dir / L"staging", damaged);
    RecordQueue queue(Collector(), Staging());
    // Without any flush, Close leaves only records 1 and 3 in the file, each ending in LF.
    queue.Close();
    const std::string saved = test::ReadFile(m_Dir / L"staging");
    EXPECT_EQ(saved, Record(1).ToJson() + "\n" + Record(3).ToJson() + "\n")
        << "only brace-framed lines of sane length survive";
}

TEST_F(RecordQueueTest, ACollectorDownAcrossARestartLosesOnlyWhatExceedsTheCapacity)
{
    {
        // 1100 records exceed the capacity by 76, so 77 to 1100 remain when the flush fails, and
        // the destructor saves them.
        RecordQueue queue("http://127.0.0.1:9/sa?project=pc", Staging()); // nothing listens there
        for (int n = 1; n <= 1100; ++n)
            queue.AddRecord(Record(n));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(queue.FlushAll());
        EXPECT_EQ(
            ::testing::internal::GetCapturedStderr().rfind("UsageAnalytics SDK send failed: ", 0),
            0u);
    } // the process ends: the queue is saved
    // The next queue restores those 1024 records and uploads them as 34 batches of 30 plus one of
    // 4, 35 requests in all.
    RecordQueue queue(Collector(), Staging());
    EXPECT_TRUE(queue.FlushAll());
    std::vector<int> collected;
    for (const auto& batch : m_Server.Collected()) {
        Json::Value records;
        std::istringstream(batch) >> records;
        for (const auto& record : records)
            collected.push_back(record["n"].asInt());
    }
    EXPECT_EQ(collected, Range(77, 1100));
    EXPECT_EQ(m_Server.Collected().size(), 35u) << "1024 records in batches of 30";
}

TEST_F(RecordQueueTest, TrackingFromManyThreadsWhileUploading)
{
    // Four threads track 100 events each while a fifth keeps flushing. 400 is well under the
    // capacity, so the final Flush must have delivered every one exactly once.
    ASSERT_TRUE(usage_analytics::Sdk::Init(Staging(), Collector(), "device", false));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                PropertySet properties;
                properties.SetNumber("n", t * 1000 + i);
                usage_analytics::Sdk::Track("Event", properties);
            }
        });
    threads.emplace_back([] {
        for (int i = 0; i < 5; ++i)
            usage_analytics::Sdk::Flush();
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(usage_analytics::Sdk::Flush());
    usage_analytics::Sdk::Shutdown();
    std::size_t collected = 0;
    for (const auto& batch : m_Server.Collected()) {
        Json::Value records;
        std::istringstream(batch) >> records;
        collected += records.size();
    }
    EXPECT_EQ(collected, 400u) << "every message arrived once";
}

} // namespace
