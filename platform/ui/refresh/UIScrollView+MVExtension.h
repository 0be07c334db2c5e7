// UIScrollView(MVExtension): one component each of the content inset, the
// content offset (set without animation) and the content size, for the
// refresh controls' arithmetic. Each setter replaces its component and keeps
// the others. The view's frame accessors are UIView(Extension)'s
// (platform/ui/UIView+Extension.h). Main thread only.
#pragma once

#include "os/ui/ScrollView.h"

double MV_insetT(const os::ui::ScrollView& scrollView);
void setMV_insetT(os::ui::ScrollView& scrollView, double top);
double MV_insetB(const os::ui::ScrollView& scrollView);
void setMV_insetB(os::ui::ScrollView& scrollView, double bottom);
double MV_insetL(const os::ui::ScrollView& scrollView);
void setMV_insetL(os::ui::ScrollView& scrollView, double left);
double MV_insetR(const os::ui::ScrollView& scrollView);
void setMV_insetR(os::ui::ScrollView& scrollView, double right);

double MV_offsetX(const os::ui::ScrollView& scrollView);
void setMV_offsetX(os::ui::ScrollView& scrollView, double x);
double MV_offsetY(const os::ui::ScrollView& scrollView);
void setMV_offsetY(os::ui::ScrollView& scrollView, double y);

double MV_contentW(const os::ui::ScrollView& scrollView);
void setMV_contentW(os::ui::ScrollView& scrollView, double width);
double MV_contentH(const os::ui::ScrollView& scrollView);
void setMV_contentH(os::ui::ScrollView& scrollView, double height);
