/*
 * Ties three of the instruments to their control classes through the inherited MakeControl,
 * setting nothing on the controls, and registers all four for serialization, which lets an archive
 * create them by class.
 */
#include "instruments/plain_instruments.h"

#include "instruments/controls/plain_ctrls.h"

KV_IMPLEMENT_SERIAL(CLEDSpiralComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLEDSwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CMultiPosSwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CPanelSwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

void CLEDSpiralComponent::CreateControl() { MakeControl<CLEDSpiralCtrl>(false); }
void CLEDSwitchComponent::CreateControl() { MakeControl<CLEDSwitchCtrl>(false); }
void CMultiPosSwitchComponent::CreateControl() { MakeControl<CSliderSwitchCtrl>(false); }
