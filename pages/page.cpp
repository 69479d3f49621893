#include "pages/page.h"

#include <algorithm>

#include "document/control_doc.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"

KV_IMPLEMENT_SERIAL(CPage, CTreeItem, VERSIONABLE_SCHEMA | 1)

CPage::CPage() : CPage("NoName") {}

CPage::CPage(const std::string& name) {
    SetName(name);
}

void CPage::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(0); // the components
        ar << uint32_t{3} << GetName() << m_nInterval << m_strSpeedKey << m_nBackColor << m_bInitialPage;
        return;
    }
    // No component class exists yet: any stored component is refused by the archive.
    const uint32_t components = ar.ReadCount();
    for (uint32_t i = 0; i < components; ++i) {
        ar.ReadNewObject(nullptr);
        throw CArchiveException(CArchiveException::badClass, "not a component");
    }
    uint32_t version = 0;
    std::string name;
    ar >> version >> name >> m_nInterval >> m_strSpeedKey;
    SetName(name);
    if (version >= 2) ar >> m_nBackColor;
    if (version >= 3)
        ar >> m_bInitialPage;
    else
        m_bInitialPage = name == "Main" ? 1 : 0;
}

void CPage::BroadcastMessage(const std::string&, CValue&, CValue&) {}

void CPage::KillFocus() {}

void CPage::PopupModal(int32_t, int32_t, int32_t, int32_t, uint8_t) {}
void CPage::PopupModeless(int32_t, int32_t, int32_t, int32_t, uint8_t) {}
void CPage::ClosePopup() {}

void CPage::UpdateTreeItem() {
    CControlDoc* document = CControlDoc::Published();
    if (!document) return;
    // A page drawn for the cloud service has an image of its own.
    PlaceNode(GetName(), m_bNubravaPage ? 6 : 5, document, false);
}
