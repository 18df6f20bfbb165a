// The literal host form that text gets, and the same as a file: URI.
#include "paths/container_path.h"

#include <gtest/gtest.h>

#include <span>

namespace tarq {
namespace {

struct Case {
  std::string_view in, literal, uri;  // "-": not translated
};

void expectForms(const std::vector<pathMapping>& list, std::span<const Case> cases) {
  const containerPathRule rule = prepareContainerPathRule(list);
  for (const Case& c : cases) {
    std::string literal, uri;
    const bool hasLiteral = translateContainerPathLiterally(c.in, rule, literal).translated;
    const bool hasURI = translateContainerPathToFileURI(c.in, rule, uri).translated;
    EXPECT_EQ(c.literal, hasLiteral ? literal : "-") << c.in;
    EXPECT_EQ(c.uri, hasURI ? uri : "-") << c.in;
  }
}

TEST(LiteralHostForm, OnlyTheMountPointAndTheSeparatorsChange) {
  const std::vector<pathMapping> list = {{"C:\\src\\app", "/workspace"}, {"D:\\in", "/tarq-host/1"}};
  const Case cases[] = {
      {"/workspace", "C:\\src\\app", "///C:/src/app"},
      {"/workspace/dist/", "C:\\src\\app\\dist\\", "///C:/src/app/dist/"},  // the separator stays
      {"/workspace/out/../r.txt", "C:\\src\\app\\out\\..\\r.txt", "///C:/src/app/out/../r.txt"},
      {"/workspace/./a//b", "C:\\src\\app\\.\\a\\\\b", "///C:/src/app/./a//b"},
      {"/workspace/a\\b", "C:\\src\\app\\a\\b", "///C:/src/app/a\\b"},
      {"/workspace/my%20dir/x", "C:\\src\\app\\my%20dir\\x", "///C:/src/app/my%20dir/x"},  // the rest as written
      {"/tarq-host/1/d.csv", "D:\\in\\d.csv", "///D:/in/d.csv"},
      // ".." may come back down, but never above the mount point
      {"/workspace/a/..", "C:\\src\\app\\a\\..", "///C:/src/app/a/.."},
      {"/workspace/..", "-", "-"},
      {"/workspace/../etc/passwd", "-", "-"},
      {"/workspace/a/../../x", "-", "-"},
      {"/workspace/a\\..\\..\\x", "-", "-"},  // Windows reads "\" as a separator
      {"/workspace/./../x", "-", "-"},
      // not a container path
      {"/workspace2/x", "-", "-"},
      {"/tarq-host/10/x", "-", "-"},
      {"workspace/x", "-", "-"},
      {"", "-", "-"},
  };
  expectForms(list, cases);
}

TEST(LiteralHostForm, HostFoldersOfEveryShape) {
  const std::vector<pathMapping> list = {
      {"C:\\", "/workspace"},                       // a drive's root: one separator between
      {"\\\\srv\\share\\d", "/tarq-host/1"},        // a share
      {"\\", "/tarq-host/2"},                       // rooted, without a drive: no URI
      {"C:\\My Files\\\xc3\xa9t\xc3\xa9 #1%", "/tarq-host/3"},  // what a URI cannot hold
      {"\\\\?\\C:\\long", "/tarq-host/4"},
  };
  const Case cases[] = {
      {"/workspace/a.md", "C:\\a.md", "///C:/a.md"},
      {"/workspace", "C:\\", "///C:/"},
      {"/workspace/", "C:\\", "///C:/"},
      {"/workspace//a", "C:\\\\a", "///C://a"},
      {"/tarq-host/1/x", "\\\\srv\\share\\d\\x", "//srv/share/d/x"},
      {"/tarq-host/2/x", "\\x", "-"},
      {"/tarq-host/3/a b", "C:\\My Files\\\xc3\xa9t\xc3\xa9 #1%\\a b", "///C:/My%20Files/%C3%A9t%C3%A9%20%231%25/a b"},
      {"/tarq-host/4/x", "\\\\?\\C:\\long\\x", "-"},
  };
  expectForms(list, cases);
}

// What ends a form is the path's own rest, so that a caller can tell it
// from what stands for the mount point.
TEST(LiteralHostForm, TheRestBehindTheMountPointEndsTheForm) {
  const std::vector<pathMapping> list = {{"C:\\src", "/workspace"}, {"D:\\", "/tarq-host/1"}};
  const containerPathRule rule = prepareContainerPathRule(list);
  struct RestCase {
    std::string_view in;
    std::size_t rest;
  };
  const RestCase cases[] = {{"/workspace", 0}, {"/workspace/", 1}, {"/workspace/a/b", 4}, {"/tarq-host/1/a/b", 3}};
  std::string form;
  for (const RestCase& c : cases) {
    EXPECT_EQ(c.rest, translateContainerPathLiterally(c.in, rule, form).restLength) << c.in;
    EXPECT_EQ(c.rest, translateContainerPathToFileURI(c.in, rule, form).restLength) << c.in;
  }
}

}  // namespace
}  // namespace tarq
