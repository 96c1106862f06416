#pragma once

#include <QObject>
#include <Qt>

#include <optional>

// Where the client's widgets keep the values the original toolkit held in every control and item:
// an integer tag, a float tag and a text tag, a radio group name and a tab order. Controls carry
// them as dynamic properties, combo and list items as item-data roles.
namespace WidgetTags {
inline constexpr const char* Tag = "Tag";
inline constexpr const char* TagFloat = "TagFloat";
inline constexpr const char* TagString = "TagString";
inline constexpr const char* GroupName = "GroupName";
inline constexpr const char* TabOrder = "TabOrder";

inline constexpr int TagRole = Qt::UserRole;
inline constexpr int TagFloatRole = Qt::UserRole + 1;
inline constexpr int TagStringRole = Qt::UserRole + 2;
// Purpose of a list view item (see TListItemPurpose).
inline constexpr int PurposeRole = Qt::UserRole + 3;
}  // namespace WidgetTags

// The integer tag of a control (0 when none was given, as in the original toolkit).
int ControlTag(const QObject* control);
void SetControlTag(QObject* control, int tag);

// The explicit tab order of a control, when one was given.
std::optional<int> ControlTabOrder(const QObject* control);
void SetControlTabOrder(QObject* control, int order);
