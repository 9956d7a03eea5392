// What `portico --web` takes from its command line: where to listen, and whether an address
// other than a loopback one may be served.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/web_console.h"

using namespace platform;

namespace {

TEST(WebArguments, AddressPortAndWhatANonLoopbackAddressNeeds) {
    struct argument_case {
        std::vector<std::string> args;
        std::string address;
        int port;
        std::string error;  // a part of it; empty: none
    };
    const argument_case cases[] = {
        {{"8023"}, "127.0.0.1", 8023, ""},
        {{"127.0.0.2:80"}, "127.0.0.2", 80, ""},
        {{"127.0.0.1:0"}, "127.0.0.1", 0, ""},
        {{"0.0.0.0:8023"}, "0.0.0.0", 8023, "0.0.0.0 is not a loopback address"},
        {{"192.0.2.7:8023", "--web-insecure"}, "192.0.2.7", 8023, ""},
        {{"--web-cert", "web.pem", "0.0.0.0:443"}, "0.0.0.0", 443, ""},
        {{"0.0.0.0:443", "--web-cert", "web.pem", "--web-insecure"},
         "0.0.0.0",
         443,
         "one or the other"},
        {{}, "127.0.0.1", 8023, "the port is missing"},
        {{"65536"}, "127.0.0.1", 0, "no such port: 65536"},
        {{"-1"}, "127.0.0.1", 8023, "what is -1?"},
        {{"http"}, "127.0.0.1", 0, "no such port: http"},
        {{"localhost:8023"}, "localhost", 8023, "not an IPv4 address: localhost"},
        {{":8023"}, "", 8023, "not an IPv4 address"},
        {{"127.0.0.1:"}, "127.0.0.1", 0, "no such port"},
        {{"8023", "8024"}, "127.0.0.1", 8023, "what is 8024?"},
        {{"8023", "--web-cert"}, "127.0.0.1", 8023, "--web-cert needs a file"},
    };
    for (const argument_case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const web_arguments w = read_web_arguments(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(w.error, "");
            EXPECT_EQ(w.settings.address, c.address);
            EXPECT_EQ(w.settings.port, c.port);
        } else {
            EXPECT_NE(w.error.find(c.error), std::string::npos) << w.error;
        }
    }
}

TEST(WebArguments, LoopbackIsAllOf127) {
    for (const char* a : {"127.0.0.1", "127.255.255.254", "127.0.0.0"})
        EXPECT_TRUE(loopback_address(a)) << a;
    for (const char* a : {"128.0.0.1", "0.0.0.0", "10.0.0.127", "::1", "", "127.1"})
        EXPECT_FALSE(loopback_address(a)) << a;
}

TEST(WebArguments, PrintedAddressCarriesTheTokenOnlyWhenMadeAtStart) {
    web_settings s;
    s.token = "abc";
    EXPECT_EQ(web_address(s, 8023, true), "http://127.0.0.1:8023/?token=abc");
    s.certificate = "web.pem";
    s.address = "0.0.0.0";
    EXPECT_EQ(web_address(s, 443, false), "https://0.0.0.0:443/");
}

}  // namespace
