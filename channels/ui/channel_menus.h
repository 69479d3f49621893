#pragma once
#include <QPoint>
#include <string>

#include "channels/channel_windows.h"

class QMenu;
class QWidget;

// The popups of channels (menu 28170, Local channels only) and of virtual channels, their
// list and the connection "V" (menu 28173). Commands act by the connection's and the
// channel's names, so a channel deleted while the popup is open is simply not found.
// GUI thread only; no model lock is held while a prompt or a question is open.
namespace ChannelCommand {
constexpr int kChannelMenu = 28170, kVirtualMenu = 28173;
constexpr int kAddChannel = 32943, kDeleteChannel = 32944, kClearHistory = 33037, kAddVirtual = 32955,
              kDeleteVirtual = 32956;
} // namespace ChannelCommand

// Fills the popup of that kind (the virtual list's and connection's with Delete greyed).
void FillChannelMenu(QMenu& menu, CChannelWindows::EMenu kind);
// Shows the popup at the screen point, owned by the window, and carries out the choice.
void ShowChannelMenu(CChannelWindows::EMenu kind, QWidget* owner, const QPoint& at, const std::string& connection,
                     const std::string& channel);

// The commands themselves.
void PromptNewChannel(const std::string& connection);
void ConfirmDeleteChannel(const std::string& channel, const std::string& connection);
void ConfirmClearChannelHistory(const std::string& channel, const std::string& connection);
// `prompt` is the prompt's text; the list's node queues the list, others the connection.
void PromptNewVirtualChannel(const std::string& connection, const char* prompt, bool queueList);
void ConfirmDeleteVirtualChannel(const std::string& channel, const std::string& connection);
