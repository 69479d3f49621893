/*
 * Gives the instrument base its analog display: CreateControl makes the CiAnalogDisplayX, and no
 * other setting is made here.
 */
#include "instruments/analog_display_component.h"

#include "instruments/controls/analog_display_ctrl.h"

KV_IMPLEMENT_SERIAL(CAnalogDisplayComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

CAnalogDisplayComponent::CAnalogDisplayComponent() = default;

CAnalogDisplayComponent::~CAnalogDisplayComponent() = default;

void CAnalogDisplayComponent::CreateControl() {
    MakeControl<CiAnalogDisplayX>(false);
}
