#pragma once
#include <string>

#include "core/object_clone.h"
#include "pages/image_states.h"
#include "pages/ui/display_prop_sheet.h"

class CImageTableGrid;
class QLineEdit;

// "Main" of the symbol: the expression whose value chooses the picture, the image states
// in an image-state grid with "&Add" and "&Delete", and the speed key. The quick buttons of
// the layout stay hidden.
class CDisplayImageProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 26034,
        kSpeedKey = 1024,
        kAdd = 1026,
        kRemove = 1027,
        kExpression = 1036,
        kGrid = 1040,
        kQuickSwitch = 1095,
        kQuickIndicator = 1096,
        kQuickBox = 1097
    };

    explicit CDisplayImageProp(CDisplayPropSheet& sheet);
    ~CDisplayImageProp() override;
    void LoadControls() override;
    void SaveControls() override;

    std::string m_strExpression;
    std::string m_strSpeedKey;
    CTypedObArray<CImageStates> m_states; // the page's copy of the states, owned

private:
    CExpressionEdit* m_expression;
    CImageTableGrid* m_grid;
    QLineEdit* m_speedKey;
};
