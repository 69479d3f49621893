/*
 * Registers the seven fixed-look components for archiving and gives each one its control type. The
 * classes differ only in the type passed to MakeControl; the remaining behaviour comes from their
 * shared bases.
 */
#include "instruments/fixed_instruments.h"

#include "instruments/controls/fixed_ctrls.h"

// The base named in each record is CIoCompComponent although the C++ base is CFixedInstrument,
// because that class declares no run-time record that could be named here.
KV_IMPLEMENT_SERIAL(COdometerComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CPipeComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CSevenSegmentComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CSlidingCompassComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CSlidingScaleComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CTankComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CThermometerComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

void COdometerComponent::CreateControl() { MakeControl<CiOdometerX>(false); }
void CPipeComponent::CreateControl() { MakeControl<CiPipeX>(false); }
void CSevenSegmentComponent::CreateControl() { MakeControl<CiSevenSegmentX>(false); }
void CSlidingCompassComponent::CreateControl() { MakeControl<CiSlidingCompassX>(false); }
void CSlidingScaleComponent::CreateControl() { MakeControl<CiSlidingScaleX>(false); }
void CTankComponent::CreateControl() { MakeControl<CiTankX>(false); }
void CThermometerComponent::CreateControl() { MakeControl<CiThermometerX>(false); }
