#include "desktop/shell/page_script.hpp"

#include <gtest/gtest.h>

namespace kestova::desktop::shell {
namespace {

TEST(PageScript, AnswersCallThePagesAnswerFunction) {
    EXPECT_EQ(answer_script(3, true, "0.2.1"), R"(window.__KESTOVA__&&window.__KESTOVA__.answer(3,true,"0.2.1");)");
    EXPECT_EQ(answer_script(4, false, core::Json{{"kind", "Http"}, {"message", "no"}}),
              R"(window.__KESTOVA__&&window.__KESTOVA__.answer(4,false,{"kind":"Http","message":"no"});)");
    // Rows already written as text go out as they are, with the line separators escaped.
    EXPECT_EQ(answer_text_script(5, true, "[{\"name\":\"a\u2028b\"}]"),
              R"(window.__KESTOVA__&&window.__KESTOVA__.answer(5,true,[{"name":"a\u2028b"}]);)");
}

TEST(PageScript, EventsCallThePagesEmitFunction) {
    EXPECT_EQ(event_script("sync://started", nullptr),
              R"(window.__KESTOVA__&&window.__KESTOVA__.emit("sync://started",null);)");
}

TEST(PageScript, TextCannotLeaveItsString) {
    // Quotes, a backslash, a line end, a script end tag and the two JavaScript line separators.
    const core::Json hostile = "\"); alert(1); (\"\\\n</script>\u2028\u2029";
    EXPECT_EQ(script_json(hostile), R"("\"); alert(1); (\"\\\n</script>\u2028\u2029")");
    EXPECT_EQ(event_script("x\u2028", hostile).find("\xE2\x80\xA8"), std::string::npos);
}

TEST(PageScript, InvalidUtf8BecomesTheReplacementCharacter) {
    EXPECT_EQ(script_json(core::Json(std::string("a\xFF") + "b")),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

}  // namespace
}  // namespace kestova::desktop::shell
