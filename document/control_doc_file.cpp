// The ".ctl" file: the document's archive, its older versions and the ".cfg" import.
#include <memory>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "core/alert.h"
#include "core/clock.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "document/runtime_layout_request.h"
#include "document/document_state.h"
#include "logging/local_logging.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "platform/whole_file.h"
#include "scripting/class_table.h"
#include "sequences/sequence_list.h"

namespace {

void Trace(const char* text) {
    // Debug output: nothing listens for it here.
    (void)text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The framework's text-array form: a count, then the texts.
std::vector<std::string> ReadTextArray(CArchive& ar) {
    const uint32_t count = ar.ReadCount();
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count; ++i) {
        ar.Require(1);
        texts.push_back(ar.ReadString());
    }
    return texts;
}

// An old document's local logging set (field 17): read only to be skipped.
void SkipLegacyLoggingSet(CArchive& ar) {
    ReadTextArray(ar);
    uint32_t number = 0;
    ar.ReadString();
    ar >> number >> number;
    ar.ReadString();
    ar >> number >> number;
    ar.ReadString();
}

// The smallest number of bytes that fields 42 to 45 take in a file of that version.
size_t TailBytes(uint32_t version) {
    size_t bytes = 0;
    if (version > 22) bytes += 16;
    if (version >= 28) bytes += 4 + 1 + 1 + 4 + 1;
    if (version > 25) bytes += 4;
    return bytes;
}

// Set for a read or write; on the way out, however it ends, the loading flag is
// cleared and the format version returns to the current one.
class CLoadingScopeFile {
public:
    CLoadingScopeFile() { SetDocumentLoading(true); }
    ~CLoadingScopeFile() {
        SetDocumentLoading(false);
        SetDocumentFormatVersion(kDocumentFormatVersion);
    }
    CLoadingScopeFile(const CLoadingScopeFile&) = delete;
    CLoadingScopeFile& operator=(const CLoadingScopeFile&) = delete;
};

} // namespace

// Field 41 holds the block of a component this program does not have. This program writes
// a 32-bit length 0 there and reads a 32-bit length and skips that many bytes. A file
// whose block does not fit that form keeps fields 42 to 45 as they were.
bool CControlDoc::ReadReservedBlock(CArchive& ar, uint32_t version) {
    uint32_t length = 0;
    ar >> length;
    const size_t left = ar.BytesLeft();
    if (length > left || left - length < TailBytes(version)) {
        PostAlert("The document holds a block this program cannot read; the application version, last save "
                  "time, cloud settings and reboot setting keep their previous values.");
        // Skip what is left so that nothing of the block is taken for later fields.
        std::vector<uint8_t> rest(left);
        if (left) ar.Read(rest.data(), left);
        return false;
    }
    std::vector<uint8_t> skipped(length);
    if (length) ar.Read(skipped.data(), length);
    return true;
}

void CControlDoc::Serialize(CArchive& ar, const std::string& path) {
    Trace("Serialize CControlDoc\n");
    const bool loading = ar.IsLoading();
    {
        CLoadingScopeFile scope;
        if (loading) {
            ClearContents();
            Trace("Serialize CControlDoc 1\n");
            RegisterSystemClasses();
        }
        Trace("Serialize CControlDoc 2\n");
        if (loading && EndsWith(path, ".cfg")) {
            ImportConfiguration(ar);
        } else {
            uint32_t version = kDocumentFormatVersion;
            if (loading) {
                ar >> version;
                if (version > kDocumentFormatVersion)
                    PostAlert("The document was written by a newer version of this program (format version " +
                              std::to_string(version) + "); it is read as version " +
                              std::to_string(kDocumentFormatVersion) + ".");
            } else {
                ar << version;
            }
            SetDocumentFormatVersion(version);
            Trace("Serialize CControlDoc 3\n");
            SerializeFields(ar, version > kDocumentFormatVersion ? kDocumentFormatVersion : version);
        }
    }
    AfterSerialize(loading);
}

// The document's local logging sets. A set read back starts logging at once, as a new one does.
void CControlDoc::SerializeLocalLogging(CArchive& ar) {
    if (ar.IsStoring()) {
        std::lock_guard guard(m_localLoggingMutex);
        ar.WriteCount(static_cast<uint32_t>(m_localLogging.size()));
        for (const auto& set : m_localLogging)
            ar.WriteObject(set.get());
        return;
    }
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        AddLocalLogging(ReadNewObjectOf<CLocalLogging>(ar, KV_RUNTIME_CLASS(CLocalLogging)));
}

void CControlDoc::SerializeFields(CArchive& ar, uint32_t v) {
    const bool loading = ar.IsLoading();
    uint32_t withHistory = static_cast<uint32_t>(GetSaveWithHistory());
    if (!loading) {
        ar << withHistory << m_nAutoPersist;
    } else if (v > 7) {
        ar >> withHistory >> m_nAutoPersist;
        SetSaveWithHistory(static_cast<int>(withHistory));
    }
    m_connections.Serialize(ar);
    Trace("Serialize CControlDoc 4\n");
    if (loading) {
        const uint32_t count = ar.ReadCount();
        for (uint32_t i = 0; i < count; ++i) {
            std::shared_ptr<CPage> page = ReadNewObjectOf<CPage>(ar, KV_RUNTIME_CLASS(CPage));
            std::lock_guard guard(m_pagesLock);
            m_pages.push_back(std::move(page));
        }
    } else {
        ar.WriteCount(static_cast<uint32_t>(m_pages.size()));
        for (const auto& page : m_pages)
            ar.WriteObject(page.get());
    }
    Trace("Serialize CControlDoc 5\n");

    if (!loading) {
        if (m_bKeepVersion == 0)
            m_dAppVersion += 0.01;
        else
            m_bKeepVersion = 0;
    }
    if (!loading || v > 1) {
        if (loading) {
            ar >> m_bWebActive >> m_strWebPath >> m_strWebDefaultFile >> m_strWebUser >> m_strWebPassword >>
                m_nWebPort >> m_nWebMaxConnections >> m_nWebMaxImageWidth >> m_nWebMaxImageHeight >>
                m_bFastJpeg >> m_nJpegQuality;
        } else {
            ar << m_bWebActive << m_strWebPath << m_strWebDefaultFile << m_strWebUser << m_strWebPassword
               << m_nWebPort << m_nWebMaxConnections << m_nWebMaxImageWidth << m_nWebMaxImageHeight
               << m_bFastJpeg << m_nJpegQuality;
        }
    }
    if (loading && v > 2 && v < 7) SkipLegacyLoggingSet(ar);
    if (!loading)
        ar << m_strDocumentPassword;
    else if (v >= 5)
        ar >> m_strDocumentPassword;
    else
        m_strDocumentPassword.clear();
    if (loading && (v == 5 || v == 6)) ar.ReadString();
    if (loading && v < 4) {
        CSingleLock lock(&m_connections.GetLock(), true);
        CConnection* local = nullptr;
        if (!m_connections.FindConnection("Local", local)) m_connections.AddLocalConnection();
    }
    if (!loading)
        ar << m_nRuntimeWidth << m_nRuntimeHeight;
    else if (v > 5)
        ar >> m_nRuntimeWidth >> m_nRuntimeHeight;
    if (!loading || v > 6) SerializeLocalLogging(ar);
    uint32_t reserved = 0;
    if (!loading)
        ar << uint32_t{0};
    else if (v > 28)
        ar >> reserved;
    if (!loading)
        ar << uint64_t{0};
    else if (v >= 22) {
        uint64_t ignored = 0;
        ar >> ignored;
    }
    if (!loading || v >= 9) m_acquire.Serialize(ar);
    if (!loading)
        ar << m_strFullPassword << m_strSlimPassword << m_strSwitchPassword << m_bLoadInAcquireMode
           << m_bDisableBroadcast << GetDdeEnabled();
    else if (v > 9) {
        int32_t dde = 0;
        ar >> m_strFullPassword >> m_strSlimPassword >> m_strSwitchPassword >> m_bLoadInAcquireMode >>
            m_bDisableBroadcast >> dde;
        SetDdeEnabled(dde);
    }
    if (!loading) {
        ar << uint32_t{1};
        ar.WriteCount(static_cast<uint32_t>(m_watchExpressions.size()));
        for (const std::string& text : m_watchExpressions)
            ar << text;
    } else if (v > 10) {
        ar >> reserved;
        m_watchExpressions = ReadTextArray(ar);
    }
    if (!loading)
        ar << m_bLoadInSafeMode;
    else if (v >= 12)
        ar >> m_bLoadInSafeMode;
    else
        m_bLoadInSafeMode = 0;
    if (loading && m_bLoadInSafeMode) SetSafeMode(true);
    if (!loading)
        ar << uint32_t{0};
    else if (v > 13)
        ar >> reserved;
    if (!loading || v > 14) m_mbSlave.Serialize(ar);
    if (!loading)
        ar << uint8_t{0};
    else if (v > 15) {
        uint8_t ignored = 0;
        ar >> ignored;
    }
    if (!loading || v > 16) SerializeUserComponents(ar);
    if (!loading)
        ar << m_bFullScreen;
    else if (v > 17)
        ar >> m_bFullScreen;
    if (!loading) {
        ar << GetChannelPersistPath();
    } else if (v >= 19) {
        std::string persist;
        ar >> persist;
        SetChannelPersistPath(persist);
    } else {
        SetChannelPersistPath(GetInstallationFolder() + "Persist/");
    }
    if (!loading || v > 19) m_languages.Serialize(ar);
    bool tailReadable = true;
    if (!loading)
        ar << uint32_t{0};
    else if (v > 20)
        tailReadable = ReadReservedBlock(ar, v);
    if (!tailReadable) return;
    if (!loading) {
        m_dLastSaveTime = GetClockTime();
        ar << m_dAppVersion << m_dLastSaveTime;
    } else if (v > 22) {
        ar >> m_dAppVersion >> m_dLastSaveTime;
        m_bKeepVersion = 0;
    }
    if (!loading || v >= 28) {
        m_nubrava.Serialize(ar);
    } else if (v >= 24) {
        std::string id, host = kNubravaDefaultHost, hostName = kNubravaDefaultHost;
        uint32_t port = 80;
        ar >> id;
        if (v > 24) ar >> host >> hostName >> port;
        m_nubrava.SetSettings(id, host, hostName, port);
    }
    if (!loading)
        ar << m_bDisableReboot;
    else if (v > 25)
        ar >> m_bDisableReboot;
    // The window (when there is one) takes the document's "Load in Full Screen" setting.
    if (loading)
        SetMainWindowState(m_bFullScreen != 0 ? EMainWindowState::FullScreenOn : EMainWindowState::FullScreenOff);
}

void CControlDoc::ImportConfiguration(CArchive& ar) {
    OnNewDocument();
    SetDocumentLoading(true); // the new document's own step cleared it
    CSingleLock lock(&m_connections.GetLock(), true);
    CConnection* local = nullptr;
    m_connections.FindConnection("Local", local);
    if (!local) return;
    try {
        {
            CSequenceList list;
            list.Serialize(ar);
            local->SetSequenceList(list);
        }
        {
            CChannelList list;
            list.Serialize(ar);
            local->SetChannelList(list);
        }
        {
            CConversionList list;
            list.Serialize(ar);
            local->SetConversionList(list);
        }
        {
            CAlarmList list;
            list.Serialize(ar);
            local->SetAlarmList(list);
        }
        m_acquire.Serialize(ar);
        {
            CPIDList list;
            list.Serialize(ar);
            local->SetPIDList(list);
        }
    } catch (const std::exception& e) {
        // The lists imported so far stay.
        PostAlert(std::string("The configuration file could not be imported completely: ") + e.what());
    }
}

void CControlDoc::AfterSerialize(bool loading) {
    Trace("Serialize CControlDoc 6\n");
    SetSaveWithHistory(0);
    SetDocumentFormatVersion(kDocumentFormatVersion);
    if (loading) {
        ReplaceShownPages({});
        if (!m_strDocumentPassword.empty()) {
            // A protected document opens in the runtime layout, before any page shows.
            RequestRuntimeLayout();
            m_bRuntimeLock = 1;
        }
        ShowInitialPages();
    }
    Trace("Serialize CControlDoc 9\n");
    if (loading) StartWebServer();
    m_connections.AfterLoad();
    Trace("Serialize CControlDoc 10\n");
    if (loading && !IsSafeMode()) {
        m_timing.RebuildTimingGroups();
        m_connections.AutoStartLocal();
    }
    Trace("Serialize CControlDoc 11\n");
    if (m_bDisableBroadcast == 0) m_broadcaster.CreateServers(m_strFullPassword, m_strSlimPassword);
    Trace("Serialize CControlDoc 12\n");
    if (loading && m_bLoadInAcquireMode != 0 && !IsSafeMode()) RequestAcquireMode();
    Trace("Serialize CControlDoc End\n");
}

bool CControlDoc::SaveWithHistory(const std::function<bool()>& save) {
    SetSaveWithHistory(1);
    // A cancelled or failed save must not leave the next plain save with the histories.
    struct SClear {
        CControlDoc& doc;
        ~SClear() { doc.SetSaveWithHistory(0); }
    } clear{*this};
    return save();
}

void CControlDoc::ShowInitialPages() {
    Trace("Serialize CControlDoc 7\n");
    std::vector<std::string> names;
    for (const auto& page : m_pages)
        if (page->m_bInitialPage) names.push_back(page->GetName());
    if (names.empty() && !m_pages.empty()) names.push_back(m_pages.front()->GetName());
    Trace("Serialize CControlDoc 8\n");
    SetCurrentPageList(names);
}

CControlDoc::SDocumentFile CControlDoc::ReadDocumentFile(const std::string& path) {
    SDocumentFile file;
    try {
        // Read whole first: a path that names no regular file (a FIFO, a device) is
        // refused before it is opened, so that opening can never wait for a writer.
        file.bytes = ReadRegularFile(path);
    } catch (const std::exception& e) {
        file.failure = e.what();
    }
    return file;
}

bool CControlDoc::OnOpenDocument(const std::string& path, std::string* error) {
    return OnOpenDocument(path, ReadDocumentFile(path), error);
}

bool CControlDoc::OnOpenDocument(const std::string& path, SDocumentFile file, std::string* error) {
    std::string failure = std::move(file.failure);
    if (failure.empty()) {
        try {
            CArchive ar(std::move(file.bytes));
            Serialize(ar, path);
            ar.Close();
            SetModifiedFlag(0);
            return true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    const std::string message = "Unable to open the document " + path + ": " + failure;
    if (error) *error = message;
    PostAlert(message);
    // Nothing half-read may keep running: the document starts again as a new one.
    SetDocumentLoading(false);
    SetDocumentFormatVersion(kDocumentFormatVersion);
    try {
        ClearContents();
        OnNewDocument();
    } catch (const std::exception& e) {
        PostAlert(std::string("Unable to make a new document: ") + e.what());
    }
    return false;
}

namespace {

// Says why a save failed, in the alert and in the error text; false.
bool SaveFailed(const std::string& path, const char* why, std::string* error) {
    const std::string message = "Unable to save the document " + path + ": " + why;
    if (error) *error = message;
    PostAlert(message);
    return false;
}

} // namespace

bool CControlDoc::OnSaveDocument(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!BuildDocumentBytes(path, bytes, error) || !WriteDocumentFile(path, bytes, error)) return false;
    SetModifiedFlag(0);
    return true;
}

bool CControlDoc::BuildDocumentBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    CSingleLock lock(&m_connections.GetLock(), true);
    try {
        CArchive ar;
        Serialize(ar, path);
        bytes = ar.TakeBytes();
        return true;
    } catch (const std::exception& e) {
        return SaveFailed(path, e.what(), error);
    }
}

bool CControlDoc::WriteDocumentFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    try {
        // Written beside the file and moved over it only when complete, so a failed save
        // leaves the previous file as it was.
        ReplaceFileContents(path, bytes);
        return true;
    } catch (const std::exception& e) {
        return SaveFailed(path, e.what(), error);
    }
}
