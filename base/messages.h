#pragma once
// How the core shows a message to the user without knowing about windows: the editor shows a
// message box, the command line prints it, a test records it.
#include <string>
#include <string_view>

namespace lumivo {

enum class MessageIcon { Information, Warning, Error, Question };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(std::string_view text, std::string_view title, MessageIcon icon) = 0;
};

// Drops every message.
class NullMessageSink final : public MessageSink {
public:
    void showMessage(std::string_view, std::string_view, MessageIcon) override {}
};

} // namespace lumivo
