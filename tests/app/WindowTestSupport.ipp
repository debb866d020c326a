#pragma once

#include <QWidget>

template <typename Widget>
Widget* visibleChild(QWidget& root, const QString& name)
{
    for (auto* child : root.findChildren<Widget*>(name)) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}
