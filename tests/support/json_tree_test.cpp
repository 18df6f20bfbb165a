// The tree oracle's own guarantees that the checks rely on.
#include "json_tree.h"

#include <gtest/gtest.h>

namespace tarq::oracle {
namespace {

TEST(JSONDocument, KeepsMembersInTextOrderWithDuplicates) {
  const jsonReadResult read = readJSON(R"({"b":1,"a":"x","b":[null,true]})");
  ASSERT_TRUE(read.ok);
  const jsonValue& root = read.document.root;
  ASSERT_EQ(jsonKind::object, kindOf(root));
  const std::span<const jsonMember> members = membersOf(root);
  ASSERT_EQ(3u, members.size());
  EXPECT_EQ("b", textOf(members[0].name));
  EXPECT_EQ(1.0, numberOf(members[0].value));
  EXPECT_EQ("a", textOf(members[1].name));
  EXPECT_EQ("x", textOf(members[1].value));
  ASSERT_EQ(jsonKind::array, kindOf(members[2].value));
  const std::span<const jsonValue> elements = elementsOf(members[2].value);
  ASSERT_EQ(2u, elements.size());
  EXPECT_EQ(jsonKind::null, kindOf(elements[0]));
  EXPECT_TRUE(booleanOf(elements[1]));
}

TEST(JSONDocument, ReplacedTextsSurviveMovingTheDocument) {
  jsonReadResult read = readJSON(R"({"name":"value","other":["a\nb"]})");
  ASSERT_TRUE(read.ok);
  jsonDocument document = std::move(read.document);
  std::span<jsonMember> members = membersOf(document.root);
  replaceText(document, members[0].name, "zz");
  replaceText(document, members[0].value, "<new>");
  replaceText(document, elementsOf(members[1].value)[0], "");
  jsonDocument moved = std::move(document);
  std::string out;
  ASSERT_TRUE(writeJSON(moved.root, out));
  EXPECT_EQ(R"({"other":[""],"zz":"\u003cnew\u003e"})", out);
}

TEST(JSONDocument, SizesBeyondTheValueFieldAreKeptAside) {
  jsonArena arena;
  static const char text[] = "abc";
  for (std::size_t size : {std::size_t{3}, jsonLargeSizeFrom - 1, jsonLargeSizeFrom, std::size_t{1} << 40}) {
    jsonValue value;
    setKind(value, jsonKind::string);
    setPayload(arena, value, text, size);  // the bytes behind text are never read here
    EXPECT_EQ(jsonKind::string, kindOf(value)) << size;
    EXPECT_EQ(size, textOf(value).size());
    EXPECT_EQ(text, textOf(value).data());
  }
}

}  // namespace
}  // namespace tarq::oracle
