#include "http/HttpClient.h"
#include "TestHelpers.h"
#include "support/ScriptedServer.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

using HttpClientHandle = Owned<HttpClient, HttpClientDestroy>;

using Requests = std::vector<std::string>;

const char kOk[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
const std::string k200 = "HTTP/1.0 200 OK\r\n";
const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";
const ScriptedEnd kClose = ScriptedEnd::Close;

std::string Body(const HttpClient* client) {
    return client->body != nullptr ? std::string(client->body, client->body_length) : "(null)";
}

std::string Get(const std::string& target, const std::string& host) {
    return "GET " + target + " HTTP/1.0\r\nAccept: */*\r\nHost: " + host + "\r\n\r\n";
}

HttpClientHandle Connected(const ScriptedServer* server, uint32_t timeout = 5) {
    HttpClientHandle client(HttpClientCreate(nullptr));
    client->connection->timeout = timeout;
    EXPECT_TRUE(!server || HttpClientConnect(client.get(), "127.0.0.1", server->Port()));
    return client;
}

TEST(HttpClientRequest, ConnectVariants) {
    HttpClientHandle client = Connected(nullptr);
    // A host name that does not fit server_host is refused, not cut.
    const std::string longHost(128, 'h');
    EXPECT_EQ(0, HttpClientConnect(client.get(), longHost.c_str(), ScriptedServer({}).Port()));
    EXPECT_STREQ("TCP Connect failed", client->error_text);
    EXPECT_STRNE(longHost.c_str(), client->server_host);
    // An address given as such: the host text names it in the Host line.
    ScriptedServer server({ScriptedServer::Reply(kOk)});
    const KivIpAddr loopback("127.0.0.1");
    EXPECT_EQ(0, HttpClientConnectAddress(client.get(), loopback, server.Port(), nullptr));
    ASSERT_EQ(1, HttpClientConnectAddress(client.get(), loopback, server.Port(), "name.test"));
    EXPECT_EQ(1, HttpClientGet(client.get(), "a"));
    EXPECT_EQ(Requests{Get("/a", "name.test:" + std::to_string(server.Port()))}, server.Requests());
}

TEST(HttpClientResponse, HeaderTextAndHeaderLookup) {
    const std::string head = "HTTP/1.1 301 Moved Permanently\r\nLocation: http://other/x\r\n"
                             "Content-Length: 0\r\n\r";
    ScriptedServer server(
        {ScriptedServer::Reply("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" + head + "\n")});
    HttpClientHandle client = Connected(&server);
    ASSERT_EQ(1, HttpClientGet(client.get(), "a"));
    EXPECT_EQ("301|" + head + "|HTTP/1.1 301 Moved Permanently|HTTP Error :  Moved Permanently",
              std::to_string(client->status_code) + "|" + client->header_text + "|" +
                  client->status_line + "|" + client->error_text);
    char value[64];
    EXPECT_EQ(1, HttpClientGetHeader(client.get(), "location: ", value, sizeof value));
    EXPECT_STREQ("http://other/x", value);
    EXPECT_EQ(0, HttpClientGetHeader(client.get(), "Location: ", value, 14));
    EXPECT_EQ(1, HttpClientGetHeader(client.get(), "Location: ", value, 15));
    EXPECT_EQ(0, HttpClientGetHeader(client.get(), "X-Interim: ", value, sizeof value));
}

TEST(HttpClientResponse, FindHeaderEnd) {
    // The offset behind the header, or -1; a break in the last byte counts on its own.
    const std::pair<const char*, int> cases[] = {
        {"A\r\n\r\nB", 5},  {"A\n\nB", 3},  {"A\r\rB", 3},    {"A\n\r\n\rB", 5},
        {"A\r\nB\r\n", -1}, {"A\r\n\r", 4}, {"\r\n\r\nX", 4}, {"A\r\n\n\rB", 5},
        {"", -1},           {"A\r\n\n", 4}};
    FOR_EACH_CASE(c, cases) {
        uint32_t offset = 0;
        const char* end =
            HttpFindHeaderEnd(c.first, static_cast<uint32_t>(strlen(c.first)), &offset);
        EXPECT_EQ(c.second < 0 ? nullptr : c.first + c.second, end);
        EXPECT_EQ(c.second < 0 ? 0u : static_cast<uint32_t>(c.second), offset);
    }
}

std::string Post(const std::string& target, const std::string& host, const std::string& body) {
    return "POST " + target + " HTTP/1.0\r\nAccept: */*\r\nHost: " + host + "\r\n" + kForm +
           "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HttpClientGet, ReconnectRules) {
    // s: a silent connection, g: garbage, o: an answer. A GET opens three at most, a POST two.
    // The proxy's request line and Host line are pinned by UpdateCheckTest.cpp.
    const struct {
        bool post;
        std::string script;
        int result, connections;
        const char *path = "d", *target = "/d";
    } cases[] = {{0, "so", 1, 2, "dir/file.ini", "/dir/file.ini"},
                 {0, "ggo", 1, 3, "", "/"},
                 {0, "gggo", 0, 3, "//x", "//x"},
                 {1, "go", 1, 2},
                 {1, "ggo", 0, 2}};
    FOR_EACH_CASE(c, cases) {
        std::vector<ScriptedConnection> script;
        for (char s : c.script)
            script.push_back(s == 's'
                                 ? ScriptedConnection{{ScriptedExchange()}, ScriptedEnd::Silent}
                                 : ScriptedServer::Reply(s == 'g' ? "garbage\r\n\r\n" : kOk, kClose,
                                                         c.post ? 3 : 0));
        ScriptedServer server(script);
        HttpClientHandle client = Connected(&server, 1);
        const std::string host = server.Host();
        HttpClientAddEncodedPair(client.get(), "a", "1");
        const int result =
            c.post ? HttpClientPost(client.get(), c.path) : HttpClientGet(client.get(), c.path);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(
            Requests(c.connections, c.post ? Post(c.target, host, "a=1") : Get(c.target, host)),
            server.Requests());
    }
}

TEST(HttpClientGet, ReusesOpenConnectionAndReopensDroppedOne) {
    ScriptedConnection kept = ScriptedServer::Reply(k200 + "Content-Length: 1\r\n\r\n1");
    kept.exchanges.push_back(kept.exchanges[0]);
    kept.exchanges[1].reply.back() = '2';
    // The server then closes the kept connection; the third GET finds it dropped.
    auto server = std::make_unique<ScriptedServer>(
        std::vector<ScriptedConnection>{kept, ScriptedServer::Reply(k200 + "\r\n3")});
    HttpClientHandle client = Connected(server.get());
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
const std::string kPart = "Content-Disposition: form-data; name=";

void Multipart(HttpClient* client, const char* boundary) {
    memcpy(client->boundary, boundary, strlen(boundary) + 1);
    HttpClientSetMultipart(client);
}

std::string MultipartHead(const std::string& boundary, int length) {
    return kHead + "Content-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(HttpClientPost, ExactRequests) {
    const std::pair<std::function<void(HttpClient*)>, std::string> cases[] = {
        {[](HttpClient* c) {
             HttpClientAddFormField(c, "a", "1", 0);
             HttpClientAddFormField(c, "b", "x y", 0);
             HttpClientAddEncodedPair(c, "name2", "value2");
             HttpClientAppendBody(c, "&z\0!", 4);
         },
         Post("/p", "H", "a=1&b=x+y&name2=value2&z" + std::string("\0!", 2))},
        {[](HttpClient* c) { Multipart(c, "B"); }, MultipartHead("B", 7) + "--B--\r\n"},
        // References in form fields are decoded, encoded pairs stay as given.
        {[](HttpClient* c) {
             Multipart(c, "1700000000");
             HttpClientAddFormField(c, "f", "x&#66;y&#x263A;", 0);
             HttpClientAddEncodedPair(c, "g", "x&#66;y");
         },
         MultipartHead("1700000000", 149) + "--1700000000\r\n" + kPart +
             "\"f\"\r\n\r\nxBy\xE2\x98\xBA\r\n--1700000000\r\n" + kPart +
             "\"g\"\r\n\r\nx&#66;y\r\n--1700000000--\r\n"},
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
        // A long field after a short one makes the body grow.
        {[](HttpClient* c) {
             HttpClientAddFormField(c, "a", "1", 0);
             HttpClientAddFormField(c, "b", std::string(300, 'x').c_str(), 0);
         },
         Post("/p", "H", "a=1&b=" + std::string(300, 'x'))},
        // A header far beyond the request's fixed allowance is sent whole.
        {[](HttpClient* c) { HttpClientAddHeader(c, ("Host: " + std::string(3000, 'h')).c_str()); },
         Post("/p", std::string(3000, 'h'), "")},
    };
    FOR_EACH_CASE(c, cases) {
        const size_t bodyBytes = c.second.size() - c.second.find("\r\n\r\n") - 4;
        ScriptedServer server({ScriptedServer::Reply(kOk, kClose, bodyBytes)});
        HttpClientHandle client = Connected(&server);
        HttpClientAddHeader(client.get(), "Host: H");
        c.first(client.get());
        EXPECT_EQ(1, HttpClientPost(client.get(), "p"));
        EXPECT_EQ(Requests{c.second}, server.Requests());
    }
}

TEST(HttpClientPost, BasicAuthLimits) {
    HttpClientHandle client = Connected(nullptr);
    EXPECT_EQ(1, HttpClientSetBasicAuth(client.get(), "", "secret")); // no user: nothing
    EXPECT_EQ(1, HttpClientSetBasicAuth(client.get(), nullptr, "secret"));
    // user ":" password of 190 bytes would need 256 Base64 characters: refused.
    const std::string user(100, 'u');
    EXPECT_EQ(0, HttpClientSetBasicAuth(client.get(), user.c_str(), std::string(89, 'p').c_str()));
    EXPECT_EQ(0, HttpClientSetBasicAuth(client.get(), std::string(189, 'u').c_str(), ""));
    EXPECT_EQ(nullptr, client->extra_headers);
    EXPECT_EQ(1, HttpClientSetBasicAuth(client.get(), user.c_str(), std::string(88, 'p').c_str()));
    const std::string line = client->extra_headers ? client->extra_headers : "";
    EXPECT_EQ(0u, line.find("Authorization: Basic dXV1"));
    EXPECT_EQ(strlen("Authorization: Basic ") + 252 + 2, line.rfind("\r\n") + 2) << line;
}

TEST(HttpClientPost, SettingsLastOneRequest) {
    ScriptedConnection kept = ScriptedServer::Reply(kOk);
    kept.exchanges.resize(3, kept.exchanges[0]);
    kept.exchanges[1].body_bytes = 3;
    ScriptedServer server({kept});
    HttpClientHandle client = Connected(&server);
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
    const std::string host = server.Host();
    EXPECT_EQ((Requests{"GET /g HTTP/1.0\r\nAccept: */*\r\nHost: H\r\nX-Once: 1\r\n"
                        "Authorization: Basic dTpw\r\n\r\n",
                        Post("/p", host, "b=2"), Get("/g", host)}),
              server.Requests());
}

} // namespace
