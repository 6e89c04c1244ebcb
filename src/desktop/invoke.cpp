/*
 * Keeps the one-answer rule by using answer_ itself as the state: it is set while an answer is
 * owed and empty afterwards. Each way of answering empties both callbacks before it calls one, so
 * later calls and the destructor do nothing.
 */
#include "desktop/invoke.hpp"

#include <utility>

namespace kestova::desktop {

Responder::Responder(Answer answer) : answer_(std::move(answer)) {}

Responder::Responder(Answer answer, TextAnswer text_answer)
    : answer_(std::move(answer)), text_answer_(std::move(text_answer)) {}

// A moved-from std::function has an unspecified value, so the source is emptied explicitly;
// otherwise its destructor could reject an invoke that now belongs to the new responder.
Responder::Responder(Responder&& other) noexcept
    : answer_(std::exchange(other.answer_, nullptr)), text_answer_(std::exchange(other.text_answer_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        // The invoke held so far would lose its callback here, so it is rejected before being
        // replaced.
        if (answer_) answer(false, "the command ended without an answer");
        answer_ = std::exchange(other.answer_, nullptr);
        text_answer_ = std::exchange(other.text_answer_, nullptr);
    }
    return *this;
}

Responder::~Responder() {
    if (answer_) answer(false, "the command ended without an answer");
}

void Responder::resolve(core::Json value) { answer(true, std::move(value)); }

void Responder::resolve_text(std::string compact_json) {
    if (!answer_) return;
    // The text callback gets the string as it is, unparsed; text that is not JSON is noticed only
    // on the path below.
    if (auto deliver = std::exchange(text_answer_, nullptr)) {
        answer_ = nullptr;
        deliver(true, std::move(compact_json));
        return;
    }
    auto value = core::parse_json(compact_json);
    if (!value) {
        answer(false, "the command's answer is not JSON: " + value.error().text());
        return;
    }
    answer(true, std::move(*value));
}

void Responder::reject(core::Json value) { answer(false, std::move(value)); }

void Responder::answer(bool ok, core::Json value) {
    if (!answer_) return;
    // Taken out before the call, so a callback that reaches this responder again finds it already
    // answered.
    auto deliver = std::exchange(answer_, nullptr);
    text_answer_ = nullptr;
    deliver(ok, std::move(value));
}

}  // namespace kestova::desktop
