#include "garmin/http_client.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_garmin_server.hpp"
#include "fakes/fake_release_server.hpp"
#include "garmin/form_encoding.hpp"

namespace kestova::garmin {
namespace {

using namespace std::chrono;

HttpRequest get(std::string url, std::vector<HttpHeader> headers = {}) {
    return {HttpMethod::Get, std::move(url), std::move(headers), {}};
}

struct HttpTest : ::testing::Test {
    fakes::FakeGarminServer server;
    // The settings are the timeout, permission for plain HTTP to loopback, and the largest body
    // accepted. Tests that need other limits create their own client.
    std::unique_ptr<HttpClient> client = HttpClient::create({seconds{3}, true, 64 * 1024 * 1024}).value();
};

TEST_F(HttpTest, RedirectsAreNeverFollowed) {
    // A 307 asks for the same method and body at the new address, so following it would send the
    // refresh token on to another place.
    server.set_raw("/moved", 307, "");
    const auto response = client->send({HttpMethod::Post, server.base_url() + "/moved", {}, "refresh_token=r"});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 307);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpTest, PlainHttpOnlyToLoopbackAndOnlyWhenAllowed) {
    // The default settings do not allow plain HTTP, not even to loopback.
    auto strict = HttpClient::create().value();
    EXPECT_FALSE(strict->send(get(server.base_url() + "/x")));
    EXPECT_FALSE(client->send(get("http://192.0.2.1/x")));
    EXPECT_FALSE(client->send(get("ftp://127.0.0.1/x")));
    EXPECT_FALSE(client->send(get("not a url")));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, HeaderValuesWithLineBreaksOrNulAreRefusedBeforeSending) {
    // The NUL case gives its length because a string built from the bare literal would end at the
    // NUL and hold only "a".
    for (const std::string& bad : std::vector<std::string>{"a\r\nX-Evil: 1", "a\nb", std::string("a\0b", 3)}) {
        const auto response = client->send(get(server.base_url() + "/x", {{"authorization", bad}}));
        ASSERT_FALSE(response);
        // The error must not quote the value, since an authorization header carries a token.
        EXPECT_EQ(response.error().text.find(bad), std::string::npos);
    }
    EXPECT_FALSE(client->send(get(server.base_url() + "/x", {{"bad name", "v"}})));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, LargeBodiesGoWithoutExpectAndOnlyOurHeaders) {
    // Two megabytes, because HTTP clients may add an Expect header before sending a large body.
    const std::string body(2 * 1024 * 1024, 'a');
    const auto response =
        client->send({HttpMethod::Post, server.base_url() + "/x", {{"content-type", "text/plain"}}, body});
    ASSERT_TRUE(response) << response.error().text;
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.body.size(), body.size());
    EXPECT_FALSE(request.header("expect"));
    EXPECT_FALSE(request.header("user-agent"));
    EXPECT_EQ(request.header("accept"), std::nullopt);
}

TEST_F(HttpTest, TimeoutEndsTheRequest) {
    auto quick = HttpClient::create({milliseconds{200}, true, 64 * 1024 * 1024}).value();
    server.add_fault(fakes::Fault::slow(milliseconds{2000}));
    const auto started = steady_clock::now();
    const auto response = quick->send(get(server.base_url() + "/x"));
    ASSERT_FALSE(response);
    // The bound lies between the 200 ms timeout and the 2000 ms answer, so it holds only if the
    // client gave up early.
    EXPECT_LT(steady_clock::now() - started, milliseconds{1500});
}

TEST_F(HttpTest, BodiesAreTextWithBrokenUtf8Replaced) {
    server.set_raw("/bytes", 200, "ok \xff\xfe end");
    const auto response = client->send(get(server.base_url() + "/bytes"));
    ASSERT_TRUE(response);
    // Each broken byte becomes its own replacement character, so two bytes give two.
    EXPECT_EQ(response->body, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST_F(HttpTest, BinaryBodiesKeepTheirBytesWhenAsked) {
    HttpConfig config{.timeout = seconds{3}, .allow_loopback_http = true};
    config.text_body = false;
    auto binary = HttpClient::create(config).value();
    const std::string bytes("\x1f\x8b\0\xff\xfe end", 8);
    server.set_raw("/bytes", 200, bytes);
    EXPECT_EQ(binary->send(get(server.base_url() + "/bytes")).value().body, bytes);
}

TEST(HttpRedirects, FollowedOnlyWhenAskedAndOnlyToHttps) {
    fakes::FakeReleaseServer server;
    HttpConfig config{.timeout = seconds{3}, .allow_loopback_http = true};
    auto strict = HttpClient::create(config).value();
    config.max_https_redirects = 3;
    auto following = HttpClient::create(config).value();
    // The target is plain http on loopback: allowed as a first URL, never as a redirect's.
    server.serve("/target", 200, "arrived");
    for (const int status : {301, 302, 307, 308}) {
        server.redirect("/moved", status, server.base_url() + "/target");
        EXPECT_EQ(strict->send(get(server.base_url() + "/moved")).value().status, status);
        EXPECT_FALSE(following->send(get(server.base_url() + "/moved"))) << status;
    }
    for (const auto& path : server.requested_paths())
        EXPECT_EQ(path, "/moved");
}

TEST_F(HttpTest, OversizedBodiesAreRefused) {
    // The limit is inclusive: 1024 bytes pass and 1025 are refused.
    auto small = HttpClient::create({seconds{3}, true, 1024}).value();
    server.set_raw("/big", 200, std::string(1025, 'x'));
    server.set_raw("/fits", 200, std::string(1024, 'x'));
    const auto refused = small->send(get(server.base_url() + "/big"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "the response body is too large");
    EXPECT_EQ(small->send(get(server.base_url() + "/fits")).value().body.size(), 1024u);
}

TEST_F(HttpTest, ConnectionsAreReused) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client->send(get(server.base_url() + "/x")));
    EXPECT_EQ(server.requests().size(), 3u);
    // One connection: the fake records the peer port of each request.
    EXPECT_EQ(server.requests()[0].peer_port, server.requests()[2].peer_port);
}

TEST(FormEncoding, FollowsWhatwg) {
    EXPECT_EQ(form_encode("aZ09*-._ ~!'()/:%+&="), "aZ09*-._+%7E%21%27%28%29%2F%3A%25%2B%26%3D");
    EXPECT_EQ(form_encode("é\n"), "%C3%A9%0A");
    EXPECT_EQ(form_encode_pairs({{"a b", "c&d"}, {"e", ""}}), "a+b=c%26d&e=");
    // Unlike the form encoder, this one writes a space as %20 and keeps "~", "+", "&" and "=". A
    // slash has to be encoded, or one segment would become two.
    EXPECT_EQ(encode_path_segment("a b/c%d?e#f\"<>`{}\\~!$&'()*+,;=:@é\x7f"),
              "a%20b%2Fc%25d%3Fe%23f%22%3C%3E%60%7B%7D%5C~!$&'()*+,;=:@%C3%A9%7F");
}

}  // namespace
}  // namespace kestova::garmin
