#include "device/downloads/address.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using downloads::parseAddress;
using downloads::Scheme;

std::string refusal(std::string_view text) {
    platform::OptionalError error;
    EXPECT_FALSE(parseAddress(text, error)) << text;
    return error ? error->text() : "";
}

TEST(Address, IsOneOfThreeSchemes) {
    platform::OptionalError error;
    const auto https = parseAddress("https://store.example/a%20b.mp3?x=1", error);
    ASSERT_TRUE(https);
    EXPECT_EQ(https->scheme, Scheme::Https);
    EXPECT_EQ(https->url, "https://store.example/a%20b.mp3?x=1");
    EXPECT_EQ(https->path, "/a b.mp3");
    EXPECT_EQ(parseAddress("HTTP://127.0.0.1:80/a", error)->scheme, Scheme::Http);
    const auto file = parseAddress("file:///srv/a%25b.mp3", error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->scheme, Scheme::File);
    EXPECT_EQ(file->path, "/srv/a%b.mp3");
    EXPECT_FALSE(error);
}

TEST(Address, EverythingElseIsRefused) {
    for (const char* text : {"ftp://a/b", "gopher://a/b", "scp://a/b"})
        EXPECT_EQ(refusal(text), "Downloads come from https, http or file addresses only.") << text;
    for (const char* text : {"", "a.mp3", "javascript://a/b", "http://", "http://a b/",
                             "http://a/\n", "file://other.machine/a.mp3", "file:///a%00b"})
        EXPECT_NE(refusal(text), "") << text;
    EXPECT_NE(refusal(std::string_view("http://a/\0b", 11)), "");
    EXPECT_NE(refusal("http://a/" + std::string(9000, 'x')), "");
    EXPECT_EQ(refusal("https://owner:secret@store.example/a"),
              "An address with a name or password in it is not kept.");
}

}  // namespace
