#pragma once
// One IPC request of the page: a command name, its argument object and the responder through
// which it is answered exactly once, with a JSON value or with a rejection value (a JSON text for
// the IPC layer's own rejections, the AppError object {"kind","message"} for a command's failure).

#include <functional>
#include <string>

#include "core/json.hpp"

namespace kestova::desktop {

// Delivers one answer to the page (the bridge queues it for the main thread). Must not throw.
using Answer = std::function<void(bool ok, core::Json value)>;
// Delivers a result already written as compact JSON text, as the page receives it; for large
// answers (a year of rows), which would cost more to read back into a value than to write.
using TextAnswer = std::function<void(bool ok, std::string compact_json)>;

// Move-only; answers at most once. A responder destroyed unanswered rejects its invoke with
// "the command ended without an answer", so that the page never waits forever.
class Responder {
public:
    explicit Responder(Answer answer);
    // resolve_text() hands its text to `text_answer`; every other answer goes to `answer`.
    Responder(Answer answer, TextAnswer text_answer);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(core::Json value);
    // Resolves with a value written as compact JSON text; without a text answer the text is read
    // back into a value for `answer`.
    void resolve_text(std::string compact_json);
    void reject(core::Json value);
    bool answered() const { return !answer_; }

private:
    void answer(bool ok, core::Json value);
    Answer answer_;
    TextAnswer text_answer_;
};

struct Invoke {
    std::string command;
    core::Json args;  // always an object; {} when the page sent none
    Responder responder;
};

}  // namespace kestova::desktop
