#include "wendlebrak/net/Http.h"

#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace
{

using aubrevane::test::Framing;
using aubrevane::test::HttpReply;
using aubrevane::test::LoopbackHttpServer;
using wendlebrak::net::send;

constexpr int kShortTimeoutSeconds = 1;
constexpr int kTimeoutSeconds = 5;

HttpReply answer(int status, const std::string& body, Framing framing = Framing::Length,
                 const std::string& extraHeaders = "")
{
    return {HttpReply::Mode::Answer, LoopbackHttpServer::response(status, body, framing, extraHeaders), false};
}

std::string allBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

struct UrlCase
{
    std::string url;
    bool allowed;
};

void PrintTo(const UrlCase& urlCase, std::ostream* out)
{
    *out << testing::PrintToString(urlCase.url);
}

class UrlPolicy : public testing::TestWithParam<UrlCase>
{
};

TEST_P(UrlPolicy, AllowsOnlyHttpsOrLoopbackHttpWithoutCredentials)
{
    EXPECT_EQ(wendlebrak::net::isAllowedUrl(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlPolicy,
    testing::Values(UrlCase{"https://updates.wendlebrak.com/updates.json", true},
                    UrlCase{"https://example.com:8443/a/b?c=d#e", true}, UrlCase{"HTTPS://example.com/", true},
                    UrlCase{"http://127.0.0.1:8080/updates.json", true}, UrlCase{"http://127.200.3.4/", true},
                    UrlCase{"http://localhost:1234/", true}, UrlCase{"http://LocalHost/", true},
                    UrlCase{"http://[::1]:8080/", true}, UrlCase{"https://127.0.0.1/", true},
                    UrlCase{"http://example.com/updates.json", false}, UrlCase{"http://128.0.0.1/", false},
                    UrlCase{"http://10.0.0.1/", false}, UrlCase{"http://localhost.example.com/", false},
                    UrlCase{"http://127.0.0.1.example.com/", false}, UrlCase{"http://[::2]/", false},
                    UrlCase{"http://[::ffff:127.0.0.1]/", false}, UrlCase{"ftp://127.0.0.1/", false},
                    UrlCase{"file:///etc/passwd", false}, UrlCase{"gopher://127.0.0.1/", false},
                    UrlCase{"https://user:secret@example.com/", false}, UrlCase{"https://user@example.com/", false},
                    UrlCase{"http://user:secret@127.0.0.1/", false}, UrlCase{"http://127.0.0.1@example.com/", false},
                    UrlCase{"https://user;auth=x@example.com/", false}, UrlCase{"", false},
                    UrlCase{"updates.wendlebrak.com/updates.json", false}, UrlCase{"https://", false},
                    UrlCase{"https:///updates.json", false}, UrlCase{"https:/example.com/", false},
                    UrlCase{"https://exa mple.com/", false}, UrlCase{"https://example.com/\r\nCookie: a=b", false},
                    UrlCase{std::string("https://example.com/\0x", 22), false}));

TEST(HttpTransport, SendsOnlyAGetWithHostAndAcceptJson)
{
    LoopbackHttpServer server(answer(200, "{}"));
    const auto result = send(server.url("/feed/updates.json"), kTimeoutSeconds);
    server.stop();
    ASSERT_EQ(result.status, 200);
    ASSERT_EQ(server.requests(), 1);

    std::istringstream head(server.requestHeads().front());
    std::string line;
    std::getline(head, line);
    EXPECT_EQ(line, "GET /feed/updates.json HTTP/1.1\r");
    std::set<std::string> names;
    std::string accept;
    while (std::getline(head, line) && line != "\r")
    {
        const auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        names.insert(line.substr(0, colon));
        if (line.substr(0, colon) == "Accept")
            accept = line.substr(colon + 1);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Host", "Accept"}));
    EXPECT_EQ(accept, " application/json\r");
}

TEST(HttpTransport, ReturnsTheBodyByteForByte)
{
    const std::string body = allBytes() + "\r\n\r\n" + allBytes();
    LoopbackHttpServer server(answer(200, body));
    const auto result = send(server.url(), kTimeoutSeconds);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, body);
    EXPECT_EQ(result.retryAfter, 0);
}

TEST(HttpTransport, ErrorStatusesComeBackWithTheirBodies)
{
    for (const int status : {404, 500, 503})
    {
        const std::string body = "{\"error\":" + std::to_string(status) + "}";
        LoopbackHttpServer server(answer(status, body));
        const auto result = send(server.url(), kTimeoutSeconds);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.body, body);
    }
}

TEST(HttpTransport, RetryAfterCountsOnlyFromOneTo3600Seconds)
{
    const std::pair<std::string, int> table[] = {
        {"120", 120},
        {"1", 1},
        {"3600", 3600},
        {"0", 0},
        {"3601", 0},
        {"7200", 0},
        {"-5", 0},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 0},
        {"99999999999999999999999", 0},
        {"  60", 60},
        {"45 seconds", 45},
        {"", 0},
    };
    for (const auto& [value, seconds] : table)
    {
        LoopbackHttpServer server(answer(503, "{}", Framing::Length, "Retry-After: " + value + "\r\n"));
        const auto result = send(server.url(), kTimeoutSeconds);
        EXPECT_EQ(result.status, 503) << value;
        EXPECT_EQ(result.retryAfter, seconds) << value;
    }
}

TEST(HttpTransport, RefusesEveryRedirectWithoutFollowingIt)
{
    for (const int status : {300, 301, 302, 303, 307, 308})
    {
        LoopbackHttpServer probe(answer(200, "{}"));
        HttpReply redirect = answer(status, "", Framing::Length, "Location: " + probe.url("/moved.json") + "\r\n");
        redirect.keepOpen = true; // a client that followed on the same connection would send a second request
        LoopbackHttpServer server(redirect);
        const auto result = send(server.url(), kTimeoutSeconds);
        server.stop();
        probe.stop();
        EXPECT_EQ(result.status, 0) << status;
        EXPECT_TRUE(result.body.empty()) << status;
        EXPECT_EQ(server.connections(), 1) << status;
        EXPECT_EQ(server.requests(), 1) << status;
        EXPECT_EQ(probe.connections(), 0) << status;
    }
}

TEST(HttpTransport, AcceptsA65536ByteBodyAndRefusesOneByteMoreWithEveryFraming)
{
    const std::string limit(wendlebrak::net::kMaxBodyBytes, 'a');
    for (const Framing framing : {Framing::Length, Framing::Chunked, Framing::Close})
    {
        {
            LoopbackHttpServer server(answer(200, limit, framing));
            const auto result = send(server.url(), kTimeoutSeconds);
            EXPECT_EQ(result.status, 200) << static_cast<int>(framing);
            EXPECT_EQ(result.body, limit) << static_cast<int>(framing);
            EXPECT_FALSE(result.bodyTooLarge) << static_cast<int>(framing);
        }
        {
            LoopbackHttpServer server(answer(200, limit + "b", framing));
            const auto result = send(server.url(), kTimeoutSeconds);
            EXPECT_EQ(result.status, 0) << static_cast<int>(framing);
            EXPECT_TRUE(result.body.empty()) << static_cast<int>(framing);
            EXPECT_TRUE(result.bodyTooLarge) << static_cast<int>(framing);
        }
    }
}

TEST(HttpTransport, ASilentServerIsGivenUpAfterTheTimeOut)
{
    LoopbackHttpServer server({HttpReply::Mode::Silent, "", false});
    const auto result = send(server.url(), kShortTimeoutSeconds);
    EXPECT_EQ(result.status, 0);
    server.stop();
    EXPECT_EQ(server.requests(), 1);
}

TEST(HttpTransport, ADribblingServerIsGivenUpAfterTheTimeOut)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n{\"";
    LoopbackHttpServer server({HttpReply::Mode::Dribble, head, false});
    const auto result = send(server.url(), kShortTimeoutSeconds);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.body.empty());
}

TEST(HttpTransport, ATimeOutOfZeroStillEnds)
{
    LoopbackHttpServer server({HttpReply::Mode::Silent, "", false});
    EXPECT_EQ(send(server.url(), 0).status, 0);
}

TEST(HttpTransport, RefusedAddressesMakeNoConnection)
{
    LoopbackHttpServer server(answer(200, "{}"));
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    for (const std::string& url :
         {"http://user:secret@" + hostPort + "/", "http://user@" + hostPort + "/", "ftp://" + hostPort + "/",
          "gopher://" + hostPort + "/", "telnet://" + hostPort + "/", "dict://" + hostPort + "/"})
    {
        const auto result = send(url, kTimeoutSeconds);
        EXPECT_EQ(result.status, 0) << url;
    }
    server.stop();
    EXPECT_EQ(server.connections(), 0);
}

TEST(HttpTransport, AStopRequestedBeforehandMakesNoConnection)
{
    LoopbackHttpServer server(answer(200, "{}"));
    const std::atomic<bool> stopRequested{true};
    {
        const wendlebrak::net::StopScope scope(stopRequested);
        EXPECT_EQ(send(server.url(), kTimeoutSeconds).status, 0);
    }
    EXPECT_EQ(send(server.url(), kTimeoutSeconds).status, 200); // the scope ended with its block
    server.stop();
    EXPECT_EQ(server.connections(), 1);
}

} // namespace
