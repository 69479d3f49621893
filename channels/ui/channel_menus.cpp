/*
 * Builds the popup menus for channels and virtual channels and carries out their commands.
 * ShowChannelMenu turns the chosen item into a call of one Prompt or Confirm function. Those ask
 * the user first, with no model lock held, and then reach the connection by name through
 * WithConnection. Because the name is looked up after the dialog closes, a connection that went
 * away meanwhile is skipped instead of being used through an old pointer. Changes to the channels
 * end by queueing a tree update.
 */
#include "channels/ui/channel_menus.h"

#include <QMenu>
#include <QMessageBox>
#include <functional>
#include <memory>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "platform/critical_section.h"
#include "shell/control_id.h"
#include "shell/frame_services.h"
#include "shell/new_value_dlg.h"
#include "shell/ui_text.h"

using namespace ChannelCommand;

namespace {

// The prompt's help key and the alert key of the virtual channels' invalid-name message.
constexpr const char* kNamesKey = "KelvaraNames";

struct SItem {
    int id; // 0: a separator
    const char* text;
};

// Items appear in this order. The ids come back through the action's data, so each one needs a
// case in ShowChannelMenu.
constexpr SItem kChannelItems[] = {{kAddChannel, "&Add Channel..."}, {0, nullptr}, {kClearHistory, "&Clear History"},
                                   {kDeleteChannel, "&Delete Channel"}};
constexpr SItem kVirtualItems[] = {{kAddVirtual, "&Add VChannel..."}, {0, nullptr}, {kDeleteVirtual, "&Delete Channel"}};

// The pattern with its one "%s" replaced by the name.
std::string WithName(const char* pattern, const std::string& name) {
    // Only the first "%s" is replaced and the result is not searched again, so a name that itself
    // contains "%s" stays as typed.
    std::string text = pattern;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// Null when GetDocument fails as well as when there is no document, so callers need a single test.
CControlDoc* Document() {
    CControlDoc* document = nullptr;
    return GetDocument(document) ? document : nullptr;
}

// Under the document lock: fn on the named connection. False when there is none.
bool WithConnection(const std::string& name, const std::function<void(CConnection&)>& fn) {
    // The reference given to fn is good only during the call. fn runs with the document lock held,
    // so it must not open a dialog or message; callers do that before or after.
    CControlDoc* document = Document();
    if (!document) return false;
    CConnectionList& connections = document->GetConnectionList();
    CSingleLock lock(&connections.GetLock(), true);
    CConnection* connection = nullptr;
    if (!connections.FindConnection(name, connection)) return false;
    fn(*connection);
    return true;
}

// The "New Value" prompt; the trimmed text, or false on Cancel.
bool AskName(const char* prompt, const char* helpKey, std::string& name) {
    // True can come with an empty name, when the user accepts blank text, so callers test for that
    // themselves. On Cancel the caller's name is left unchanged.
    CNewValueDlg dialog(IFrameServices::DialogParent());
    if (helpKey) dialog.SetHelpTopic(helpKey);
    dialog.SetPromptText(prompt);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = TrimWhiteSpace(dialog.Value().toStdString());
    return true;
}

// Yes or No (the default), with the question icon.
bool AskYesNo(const std::string& text) {
    QMessageBox question(QMessageBox::Question, ResourceText(0, "Confirm"), QString::fromStdString(text),
                         QMessageBox::Yes | QMessageBox::No, IFrameServices::DialogParent());
    question.setObjectName("ConfirmDelete");
    question.setDefaultButton(QMessageBox::No);
    // Closing the box without an answer counts as No.
    return question.exec() == QMessageBox::Yes;
}

void ShowPageView() {
    if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
}

// Under the document lock: the named channel leaves the connection's list; true when one did.
bool RemoveChannel(CConnection& connection, const std::string& channel) {
    // Takes the connection's lock inside the document lock, the same order as the other functions
    // here.
    CSingleLock lock(&connection.GetLock(), true);
    return connection.GetChannelList().RemoveChannel(channel) != 0;
}

std::string VirtualInvalidName(const std::string& name) {
    return "The channel name: " + name +
           " is invalid.  The name must start with a letter, and only contain letters, numbers, or the underscore "
           "'_'.  Spaces are not allowed.";
}

} // namespace

// LocalChannel gets the channel items; every other kind gets the virtual ones, where Delete stays
// visible but is disabled unless the popup belongs to a virtual channel.
void FillChannelMenu(QMenu& menu, CChannelWindows::EMenu kind) {
    const bool local = kind == CChannelWindows::EMenu::LocalChannel;
    if (local)
        Named(&menu, kChannelMenu, "channelMenu");
    else
        Named(&menu, kVirtualMenu, "virtualChannelMenu");
    const auto add = [&menu](const SItem& item) {
        if (!item.id) {
            menu.addSeparator();
            return;
        }
        QAction* action =
            NamedAfter(menu.addAction(ResourceText(MenuResourceId(&menu), item.text)), item.id, item.text);
        // ShowChannelMenu reads the command from this value, so it does not depend on the item's
        // text, which may come from resources.
        action->setData(item.id);
    };
    if (local) {
        for (const SItem& item : kChannelItems) add(item);
        return;
    }
    for (const SItem& item : kVirtualItems) add(item);
    // Only a virtual channel itself can be deleted from its popup.
    if (kind != CChannelWindows::EMenu::VirtualChannel)
        FindControl<QAction>(&menu, kDeleteVirtual)->setEnabled(false);
}

void ShowChannelMenu(CChannelWindows::EMenu kind, QWidget* owner, const QPoint& at, const std::string& connection,
                     const std::string& channel) {
    QMenu menu(owner);
    FillChannelMenu(menu, kind);
    // Blocks until the menu closes and gives null when it was dismissed. The command runs after
    // that, so its dialogs do not open on top of the popup.
    QAction* chosen = menu.exec(at);
    if (!chosen) return;
    switch (chosen->data().toInt()) {
    case kAddChannel: PromptNewChannel(connection); break;
    case kDeleteChannel: ConfirmDeleteChannel(channel, connection); break;
    case kClearHistory: ConfirmClearChannelHistory(channel, connection); break;
    // The kind picks the prompt's wording and which object queues the tree update: the channel
    // list for VirtualList, the connection for the rest.
    case kAddVirtual:
        if (kind == CChannelWindows::EMenu::VirtualList)
            PromptNewVirtualChannel(connection, "Please enter new channel name:", true);
        else
            PromptNewVirtualChannel(connection, "Please Enter New Channel Name:", false);
        break;
    case kDeleteVirtual: ConfirmDeleteVirtualChannel(channel, connection); break;
    default: break;
    }
}

// The dialog and the alert both run before any lock is taken. The new channel carries only its
// name; its other settings are those of a default CChannel.
void PromptNewChannel(const std::string& connection) {
    if (!Document()) return;
    std::string name;
    if (!AskName("Please Enter New Channel Name:", nullptr, name)) return;
    if (!IsValidName(name)) {
        AlertMessageBox(WithName("The Channel name: '%s' is invalid.  The Channel name must start with a letter and "
                                 "only contain letters, numbers, or the underscore '_'.  Spaces are not allowed.",
                                 name),
                        "", 0);
        return;
    }
    // Blank input that IsValidName lets through ends here without a message and without a channel.
    if (name.empty()) return;
    WithConnection(connection, [&](CConnection& owner) {
        CChannel channel;
        channel.Name = name;
        {
            // The inner block frees the connection's lock before the tree update is queued; the
            // document lock is still held by WithConnection.
            CSingleLock lock(&owner.GetLock(), true);
            owner.GetChannelList().AddOrUpdateChannel(channel, owner.GetName());
        }
        owner.QueueTreeUpdate();
    });
}

// Works in two locked steps with the page switch between them, so that ShowPageView does not run
// under the document lock. The second step looks the connection up again for the same reason.
void ConfirmDeleteChannel(const std::string& channel, const std::string& connection) {
    if (!Document() || !IFrameServices::Get()) return;
    if (!AskYesNo(WithName("Are you sure you want to DELETE the %s channel?", channel))) return;
    bool removed = false;
    WithConnection(connection, [&](CConnection& owner) {
        removed = RemoveChannel(owner, channel);
        if (!removed) return;
        // The instance's own list runs the copy at once: the timing groups are rebuilt and
        // linked instances get the list.
        auto copy = std::make_unique<CChannelList>();
        // The copy is made after the removal, so the command carries the shortened list, and the
        // command takes ownership of it. If copying fails, nothing is sent but the channel stays
        // removed.
        if (owner.CopyChannelList(*copy)) owner.SendCommand(std::move(copy), 0);
    });
    // When the channel or the connection was not found, the current view stays as it is.
    if (!removed) return;
    ShowPageView();
    WithConnection(connection, [](CConnection& owner) { owner.QueueTreeUpdate(); });
}

void ConfirmClearChannelHistory(const std::string& channel, const std::string& connection) {
    if (!Document() || !IFrameServices::Get()) return;
    if (!AskYesNo(WithName("Are you sure you want to CLEAR the HISTORY of the %s channel?", channel))) return;
    WithConnection(connection, [&](CConnection& owner) { owner.ClearChannelHistory(channel); });
}

// Follows PromptNewChannel but adds a CVChannel and passes a help key to the prompt and the alert.
// queueList chooses whether the list or the connection queues the tree update.
void PromptNewVirtualChannel(const std::string& connection, const char* prompt, bool queueList) {
    if (!Document()) return;
    std::string name;
    if (!AskName(prompt, kNamesKey, name)) return;
    if (!IsValidName(name)) {
        AlertMessageBox(VirtualInvalidName(name), kNamesKey, 1);
        return;
    }
    if (name.empty()) return;
    WithConnection(connection, [&](CConnection& owner) {
        CVChannel channel;
        channel.Name = name;
        // Held to the end of the lambda, so it covers the queueing as well as the insertion.
        CSingleLock lock(&owner.GetLock(), true);
        owner.GetChannelList().AddOrUpdateChannel(channel, owner.GetName());
        if (queueList)
            owner.GetChannelList().QueueTreeUpdate();
        else
            owner.QueueTreeUpdate();
    });
}

// Unlike ConfirmDeleteChannel, this sends no list copy to the connection. The page view is shown
// before and after the removal, both times outside the document lock, even if no channel was
// removed.
void ConfirmDeleteVirtualChannel(const std::string& channel, const std::string& connection) {
    if (!Document() || !IFrameServices::Get()) return;
    if (!AskYesNo(WithName("Are you sure you want to DELETE the %s VChannel?", channel))) return;
    ShowPageView();
    WithConnection(connection, [&](CConnection& owner) {
        if (RemoveChannel(owner, channel)) owner.QueueTreeUpdate();
    });
    ShowPageView();
}
