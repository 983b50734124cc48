#include "http/HttpClient.h"
#include "TestHelpers.h"
#include "support/HttpClientHandle.h"
#include "support/ScriptedServer.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

const char kOk[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::string Body(const HttpClient* client) {
    return client->body != nullptr ? std::string(client->body, client->body_length) : "(null)";
}

// The exact bytes of a GET without extra settings.
std::string Get(const std::string& target, const std::string& host) {
    return "GET " + target + " HTTP/1.0\r\nAccept: */*\r\nHost: " + host + "\r\n\r\n";
}

ScriptedConnection Silent() {
    ScriptedConnection silent;
    silent.exchanges.push_back(ScriptedExchange());
    silent.end = ScriptedEnd::Silent;
    return silent;
}

// The proxy's request line and Host line are pinned by UpdateCheckTest.cpp.
TEST(HttpClientRequest, PathsInTheRequestLine) {
    const std::pair<const char*, const char*> cases[] = {{"dir/file.ini", "/dir/file.ini"},
                                                         {"/dir/file.ini", "/dir/file.ini"},
                                                         {"", "/"},
                                                         {"//x", "//x"}};
    FOR_EACH_CASE(c, cases) {
        ScriptedServer server({ScriptedServer::Reply(kOk)});
        HttpClientHandle client = MakeHttpClient();
        ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
        EXPECT_EQ(1, HttpClientGet(client.get(), c.first));
        EXPECT_EQ(Requests{Get(c.second, WithPort("127.0.0.1:{port}", server.Port()))},
                  server.Requests());
    }
}

TEST(HttpClientRequest, ConnectVariants) {
    uint16_t closedPort;
    {
        ScriptedServer gone({});
        closedPort = gone.Port();
    }
    HttpClientHandle client = MakeHttpClient();
    EXPECT_EQ(0, HttpClientConnect(client.get(), "127.0.0.1", closedPort));
    EXPECT_STREQ("TCP Connect failed", client->error_text);
    // A host name that does not fit server_host is refused, not cut.
    const std::string longHost(128, 'h');
    client->error_text[0] = '\0';
    EXPECT_EQ(0, HttpClientConnect(client.get(), longHost.c_str(), 80));
    EXPECT_STREQ("TCP Connect failed", client->error_text);
    EXPECT_STRNE(longHost.c_str(), client->server_host);
    // An address given as such: the host text names it in the Host line.
    ScriptedServer server({ScriptedServer::Reply(kOk)});
    const KivIpAddr loopback("127.0.0.1");
    EXPECT_EQ(0, HttpClientConnectAddress(client.get(), loopback, server.Port(), nullptr));
    ASSERT_EQ(1, HttpClientConnectAddress(client.get(), loopback, server.Port(), "name.test"));
    EXPECT_EQ(1, HttpClientGet(client.get(), "a"));
    EXPECT_EQ(Requests{Get("/a", WithPort("name.test:{port}", server.Port()))}, server.Requests());
}

TEST(HttpClientResponse, Table) {
    constexpr uint32_t kAny = 0xFFFFFFFF;
    struct Case {
        std::string reply;
        ScriptedEnd end;
        size_t piece; // send in pieces of this size, 60 ms apart (single bytes 2 ms)
        int result;
        uint32_t status;          // kAny: not checked
        const char *body, *error; // null: not checked
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ScriptedEnd::Silent, 0, 1, 200, "", ""},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
         ScriptedEnd::Close, 0, 1, 200, "abc", nullptr}, // an interim answer first
        {"HTTP/1.0 200 OK\r\nServer: s\r\n\r\nhello", ScriptedEnd::Close, 0, 1, 200, "hello",
         nullptr}, // no length: the body ends with the connection
        {"HTTP/1.0 200 OK\r\nServer: s\r\n\r\n", ScriptedEnd::Close, 0, 0, 200, nullptr,
         nullptr}, // ...but an empty one needs "Connection: close"
        {"HTTP/1.0 204 No Content\r\nConnection: CLOSE\r\n\r\n", ScriptedEnd::Close, 0, 1, 204, "",
         "HTTP Error :  No Content"},
        {"HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabcdef", ScriptedEnd::Silent, 0, 1, 200,
         "abc", nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length:12\r\n\r\nshort body", ScriptedEnd::Close, 0, 1, 200,
         "short body", nullptr}, // no blank after the colon: no length
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", ScriptedEnd::Close, 0, 1,
         404, "not found", "HTTP Error :  Not Found"},
        {"FTP 200 OK\r\n\r\n", ScriptedEnd::Close, 0, 0, 0, nullptr, nullptr},
        {"HTTP/1.0 200 OK\r\nServer: s\r\n", ScriptedEnd::Close, 0, 0, 200, nullptr, nullptr},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd", ScriptedEnd::Close, 0, 0, 200,
         nullptr, nullptr},
        {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nx", ScriptedEnd::Close, 0, 0, 200, nullptr,
         nullptr},
        // The blank line split between CR and LF, and line feeds only.
        {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody", ScriptedEnd::Silent, 37, 1, 200,
         "body", nullptr},
        {"HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", ScriptedEnd::Silent, 0, 1, 200, "hi", nullptr},
        // The status code is the three characters behind "HTTP/1.x ".
        {"HTTP/1.0 2001 OK\r\nContent-Length: 2\r\n\r\nok", ScriptedEnd::Close, 0, 1, 200, "ok",
         nullptr},
        // Found by fuzzing: an empty announced body ends at once, whatever follows it.
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nextra", ScriptedEnd::Close, 0, 1, 200, "",
         nullptr},
        {"HTTP/1.0 200 OK\r\nContent-Length: none\r\n\r\nextra", ScriptedEnd::Close, 0, 1, 200, "",
         nullptr},
        // Byte by byte, every line break split from its partner: read as when whole.
        {"HTTP/1.0 200 OK\n\rContent-Length: 5\n\r\n\rhello", ScriptedEnd::Silent, 1, 1, 200,
         "hello", nullptr},
        {"HTTP/1.1 200 OK\nContent-Length: 0\n\n", ScriptedEnd::Silent, 1, 1, 200, "",
         nullptr}, // no wait for more
        {"HTTP/1.0 200 OK\r\rContent-Length: 3\r\n\r\nabc", ScriptedEnd::Close, 1, 1, 200,
         "Content-Length: 3\r\n\r\nabc", nullptr},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\nno",
         ScriptedEnd::Close, 1, 1, 404, "no", "HTTP Error :  Not Found"},
        {"HTTP/1.0 200 OK\r\nServer: s\r\n\r\nhello, closed", ScriptedEnd::Close, 1, 1, 200,
         "hello, closed", nullptr},
        // Whether the status line is read before the reset depends on timing.
        {"HTTP/1.0 200 OK\r\n", ScriptedEnd::Reset, 0, 0, kAny, nullptr, nullptr},
    };
    FOR_EACH_CASE(c, cases) {
        ScriptedExchange exchange;
        exchange.reply = c.reply;
        exchange.piece = c.piece;
        exchange.delay_ms = c.piece == 1 ? 2 : c.piece != 0 ? 60 : 0;
        ScriptedServer server({{{exchange}, c.end}});
        HttpClientHandle client = MakeHttpClient(2);
        ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
        ASSERT_EQ(1, HttpClientSendRequest(client.get(), HTTP_METHOD_GET, "r"));
        EXPECT_EQ(c.result, HttpClientReadResponse(client.get()));
        EXPECT_TRUE(c.status == kAny || c.status == client->status_code) << client->status_code;
        EXPECT_TRUE(c.body == nullptr || c.body == Body(client.get())) << Body(client.get());
        EXPECT_TRUE(c.error == nullptr || strcmp(c.error, client->error_text) == 0)
            << client->error_text;
        EXPECT_TRUE(c.result == 0 || client->body[client->body_length] == '\0');
    }
    // A silent server: the receive times out and drops the connection.
    ScriptedServer server({Silent()});
    HttpClientHandle client = MakeHttpClient(1);
    ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
    ASSERT_EQ(1, HttpClientSendRequest(client.get(), HTTP_METHOD_GET, "slow"));
    EXPECT_EQ(0, HttpClientReadResponse(client.get()));
    EXPECT_EQ(TCP_ERR_TIMEOUT, client->connection->last_error);
    EXPECT_EQ(0u, client->connection->connected + client->status_code);
}

TEST(HttpClientResponse, HeaderTextAndHeaderLookup) {
    ScriptedServer server({ScriptedServer::Reply("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                                                 "HTTP/1.1 301 Moved Permanently\r\nLocation: "
                                                 "http://other/x\r\nContent-Length: 0\r\n\r\n")});
    HttpClientHandle client = MakeHttpClient();
    ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
    ASSERT_EQ(1, HttpClientGet(client.get(), "a"));
    EXPECT_EQ(301u, client->status_code);
    EXPECT_STREQ("HTTP/1.1 301 Moved Permanently\r\nLocation: http://other/x\r\n"
                 "Content-Length: 0\r\n\r",
                 client->header_text);
    EXPECT_STREQ("HTTP/1.1 301 Moved Permanently", client->status_line);
    EXPECT_STREQ("HTTP Error :  Moved Permanently", client->error_text);
    char value[64];
    EXPECT_EQ(1, HttpClientGetHeader(client.get(), "location: ", value, sizeof value));
    EXPECT_STREQ("http://other/x", value);
    EXPECT_EQ(0, HttpClientGetHeader(client.get(), "Location: ", value, 14));
    EXPECT_EQ(1, HttpClientGetHeader(client.get(), "Location: ", value, 15));
    EXPECT_EQ(0, HttpClientGetHeader(client.get(), "X-Interim: ", value, sizeof value));
}

TEST(HttpClientResponse, FindHeaderEnd) {
    const std::pair<const char*, int> cases[] = {
        // the offset behind the header, or -1
        {"A\r\n\r\nB", 5},     {"A\n\nB", 3},
        {"A\r\rB", 3},         {"A\n\r\n\rB", 5},
        {"A\r\nB\r\n", -1},    {"A\r\n\r", 4},
        {"A\n\n", 3},          {"\r\n\r\nX", 4},
        {"A\r\n\n\rB", 5},     {"", -1},
        {"A\r\nB\r\n\r\n", 8}, {"A\r\n\n", 4}, // a break in the last byte counts on its own
    };
    FOR_EACH_CASE(c, cases) {
        uint32_t offset = 0;
        const char* end =
            HttpFindHeaderEnd(c.first, static_cast<uint32_t>(strlen(c.first)), &offset);
        EXPECT_EQ(c.second < 0 ? nullptr : c.first + c.second, end);
        EXPECT_EQ(c.second < 0 ? 0u : static_cast<uint32_t>(c.second), offset);
    }
}

TEST(HttpClientResponse, SizeLimits) {
    // Without a length at most 1,000,000 bytes may arrive in all, with one the body alone.
    const std::string closeHeader = "HTTP/1.0 200 OK\r\n\r\n";
    std::string pattern(1000000, 'x');
    for (size_t i = 0; i < pattern.size(); i += 997)
        pattern[i] = static_cast<char>('a' + i % 23);
    const std::string fits = pattern.substr(0, 1000000 - closeHeader.size());
    struct Case {
        std::string reply;
        int result;
        uint32_t bodyLength;
    } const cases[] = {
        {closeHeader + fits, 1, static_cast<uint32_t>(fits.size())},
        {closeHeader + fits + "x", 0, 0},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n" + pattern, 1, 1000000},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1000001\r\n\r\n" + pattern + "x", 0, 0},
    };
    FOR_EACH_CASE(c, cases) {
        ScriptedServer server({ScriptedServer::Reply(c.reply)});
        HttpClientHandle client = MakeHttpClient();
        ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
        ASSERT_EQ(1, HttpClientSendRequest(client.get(), HTTP_METHOD_GET, "big"));
        EXPECT_EQ(c.result, HttpClientReadResponse(client.get()));
        EXPECT_EQ(c.bodyLength, client->body_length);
        EXPECT_TRUE(c.result == 0 || memcmp(pattern.data(), client->body, c.bodyLength) == 0);
    }
}

ScriptedConnection Garbage() {
    return ScriptedServer::Reply("garbage\r\n\r\n");
}

TEST(HttpClientGet, ReconnectRules) {
    struct Case {
        std::vector<ScriptedConnection> script;
        int result, connections;
    };
    const Case cases[] = {
        {{Silent(), ScriptedServer::Reply(kOk)}, 1, 2}, // time-out, then answered
        {{Garbage(), Garbage(), ScriptedServer::Reply(kOk)}, 1, 3},
        {{Garbage(), Garbage(), Garbage(), ScriptedServer::Reply(kOk)}, 0, 3}, // three at most
    };
    FOR_EACH_CASE(c, cases) {
        ScriptedServer server(c.script);
        HttpClientHandle client = MakeHttpClient(1);
        ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
        EXPECT_EQ(c.result, HttpClientGet(client.get(), "doc"));
        EXPECT_EQ(c.connections, server.Connections());
        EXPECT_EQ(Requests(c.connections, Get("/doc", WithPort("127.0.0.1:{port}", server.Port()))),
                  server.Requests());
    }
}

TEST(HttpClientGet, ReusesOpenConnectionAndReopensDroppedOne) {
    ScriptedConnection kept =
        ScriptedServer::Reply("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1");
    kept.exchanges.push_back(kept.exchanges[0]);
    kept.exchanges[1].reply.back() = '2';
    // The server then closes the kept connection; the third GET finds it dropped.
    auto server = std::make_unique<ScriptedServer>(
        std::vector<ScriptedConnection>{kept, ScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\n3")});
    HttpClientHandle client = MakeHttpClient();
    ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server->Port()));
    for (const char* body : {"1", "2", "3"}) {
        EXPECT_EQ(1, HttpClientGet(client.get(), "k"));
        EXPECT_EQ(body, Body(client.get()));
    }
    EXPECT_EQ(2, server->Connections());
    // The server is gone: the request fails, reopening fails, and the settings are dropped.
    server.reset();
    ASSERT_EQ(1, HttpClientAddHeader(client.get(), "X-Once: 1"));
    client->error_text[0] = '\0';
    EXPECT_EQ(0, HttpClientGet(client.get(), "a"));
    EXPECT_STREQ("TCP Connect failed", client->error_text);
    EXPECT_EQ(nullptr, client->extra_headers);
}

const std::string kHead = "POST /p HTTP/1.0\r\nAccept: */*\r\nHost: H\r\n";
const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";

void Multipart(HttpClient* client, const char* boundary) {
    memcpy(client->boundary, boundary, strlen(boundary) + 1);
    HttpClientSetMultipart(client);
}

TEST(HttpClientPost, ExactRequests) {
    struct Case {
        std::function<void(HttpClient*)> prepare; // after "Host: H" was added
        std::string request;
    };
    const std::string part = "Content-Disposition: form-data; name=";
    const Case cases[] = {
        {[](HttpClient* c) {
             HttpClientAddFormField(c, "a", "1", 0);
             HttpClientAddFormField(c, "b", "x y", 0);
         },
         kHead + kForm + "Content-length: 9\r\n\r\na=1&b=x+y"},
        {[](HttpClient* c) {
             Multipart(c, "1700000000");
             HttpClientAddFormField(c, "a", "1", 0);
         },
         kHead +
             "Content-Type: multipart/form-data; boundary=1700000000\r\nContent-length: 77\r\n"
             "\r\n--1700000000\r\n" +
             part + "\"a\"\r\n\r\n1\r\n--1700000000--\r\n"},
        {[](HttpClient* c) { Multipart(c, "B"); }, // no fields: the closing line alone
         kHead +
             "Content-Type: multipart/form-data; boundary=B\r\nContent-length: 7\r\n\r\n--B--\r\n"},
        // References in form fields are decoded, encoded pairs stay as given.
        {[](HttpClient* c) {
             Multipart(c, "B");
             HttpClientAddFormField(c, "f", "x&#66;y&#x263A;", 0);
             HttpClientAddEncodedPair(c, "g", "x&#66;y");
         },
         kHead +
             "Content-Type: multipart/form-data; boundary=B\r\nContent-length: 122\r\n\r\n--B\r\n" +
             part + "\"f\"\r\n\r\nxBy\xE2\x98\xBA\r\n--B\r\n" + part +
             "\"g\"\r\n\r\nx&#66;y\r\n--B--\r\n"},
        {[](HttpClient* c) {
             HttpClientAddEncodedPair(c, "name1", "value1");
             HttpClientAddEncodedPair(c, "name2", "value2");
             HttpClientAppendBody(c, "&z\0!", 4);
         },
         kHead + kForm + "Content-length: 29\r\n\r\nname1=value1&name2=value2&z" +
             std::string("\0!", 2)},
        {[](HttpClient*) {}, kHead + kForm + "Content-length: 0\r\n\r\n"},
        // Extra headers in order, Basic authentication, and the last Host line wins.
        {[](HttpClient* c) {
             HttpClientAddHeader(c, "X-One: 1");
             HttpClientSetBasicAuth(c, "Aladdin", "open sesame");
             HttpClientAddHeader(c, "HOST: first");
             HttpClientAddHeader(c, "host: H");
             HttpClientAddHeader(c, "X-Two: 2");
             HttpClientAppendBody(c, "k=v", 3);
         },
         kHead + "X-One: 1\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nX-Two: 2\r\n" +
             kForm + "Content-length: 3\r\n\r\nk=v"},
        // A header far beyond the request's fixed allowance is sent whole.
        {[](HttpClient* c) { HttpClientAddHeader(c, ("Host: " + std::string(3000, 'h')).c_str()); },
         "POST /p HTTP/1.0\r\nAccept: */*\r\nHost: " + std::string(3000, 'h') + "\r\n" + kForm +
             "Content-length: 0\r\n\r\n"},
    };
    FOR_EACH_CASE(c, cases) {
        const size_t bodyBytes = c.request.size() - c.request.find("\r\n\r\n") - 4;
        ScriptedServer server({ScriptedServer::Reply(kOk, ScriptedEnd::Close, bodyBytes)});
        HttpClientHandle client = MakeHttpClient();
        ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
        HttpClientAddHeader(client.get(), "Host: H");
        c.prepare(client.get());
        EXPECT_EQ(1, HttpClientPost(client.get(), "p"));
        EXPECT_EQ(std::vector<std::string>{c.request}, server.Requests());
    }
}

TEST(HttpClientPost, BasicAuthLimits) {
    HttpClientHandle client = MakeHttpClient();
    EXPECT_EQ(1, HttpClientSetBasicAuth(client.get(), "", "secret")); // no user: nothing
    EXPECT_EQ(1, HttpClientSetBasicAuth(client.get(), nullptr, "secret"));
    // user ":" password of 190 bytes would need 256 Base64 characters: refused.
    const std::string user(100, 'u');
    EXPECT_EQ(0, HttpClientSetBasicAuth(client.get(), user.c_str(), std::string(89, 'p').c_str()));
    EXPECT_EQ(0, HttpClientSetBasicAuth(client.get(), std::string(189, 'u').c_str(), ""));
    EXPECT_EQ(nullptr, client->extra_headers);
    EXPECT_EQ(1, HttpClientSetBasicAuth(client.get(), user.c_str(), std::string(88, 'p').c_str()));
    ASSERT_NE(nullptr, client->extra_headers);
    const std::string line = client->extra_headers;
    EXPECT_EQ(0u, line.find("Authorization: Basic dXV1"));
    EXPECT_EQ(strlen("Authorization: Basic ") + 252 + 2, line.size());
    EXPECT_EQ("\r\n", line.substr(line.size() - 2));
}

TEST(HttpClientPost, SettingsLastOneRequest) {
    ScriptedConnection kept = ScriptedServer::Reply(kOk);
    kept.exchanges.resize(3, kept.exchanges[0]);
    kept.exchanges[1].body_bytes = 3;
    ScriptedServer server({kept});
    HttpClientHandle client = MakeHttpClient();
    ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
    Multipart(client.get(), "B");
    HttpClientAddHeader(client.get(), "Host: H");
    HttpClientAddHeader(client.get(), "X-Once: 1");
    HttpClientSetBasicAuth(client.get(), "u", "p");
    HttpClientAddEncodedPair(client.get(), "a", "1");
    ASSERT_EQ(1, HttpClientGet(client.get(), "g"));
    EXPECT_EQ(nullptr, client->request_body);
    EXPECT_EQ(0u, client->request_body_length + client->multipart);
    // A field added after the GET starts a new body, and the multipart choice is gone.
    HttpClientAddFormField(client.get(), "b", "2", 0);
    ASSERT_EQ(1, HttpClientPost(client.get(), "p"));
    ASSERT_EQ(1, HttpClientGet(client.get(), "g"));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    EXPECT_EQ((std::vector<std::string>{"GET /g HTTP/1.0\r\nAccept: */*\r\nHost: H\r\nX-Once: 1\r\n"
                                        "Authorization: Basic dTpw\r\n\r\n",
                                        "POST /p HTTP/1.0\r\nAccept: */*\r\n" + host + kForm +
                                            "Content-length: 3\r\n\r\nb=2",
                                        "GET /g HTTP/1.0\r\nAccept: */*\r\n" + host + "\r\n"}),
              server.Requests());
}

TEST(HttpClientPost, ReconnectsOnlyOnce) {
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        std::vector<ScriptedConnection> script(
            failures, ScriptedServer::Reply("garbage\r\n\r\n", ScriptedEnd::Close, 3));
        script.push_back(ScriptedServer::Reply(kOk, ScriptedEnd::Close, 3));
        ScriptedServer server(script);
        HttpClientHandle client = MakeHttpClient();
        ASSERT_EQ(1, HttpClientConnect(client.get(), "127.0.0.1", server.Port()));
        HttpClientAddEncodedPair(client.get(), "a", "1");
        EXPECT_EQ(failures == 1 ? 1 : 0, HttpClientPost(client.get(), "p"));
        EXPECT_EQ(2, server.Connections());
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(requests[0], requests[1]);
        EXPECT_EQ("a=1", requests[1].substr(requests[1].size() - 3));
    }
}

} // namespace
