#pragma once
// Controls of a page or dialog found by their object names, as a user's
// tools would find them: "delayEdit", or "freqButton" with a row number.
#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

template <class T> T* Child(const QObject* parent, const QString& name)
{
    T* child = parent->findChild<T*>(name);
    if (!child)
        throw std::runtime_error("no control named " + name.toStdString());
    return child;
}

template <class T> T* Child(const QObject* parent, const char* name, int index)
{
    return Child<T>(parent, QString::fromLatin1(name) + QString::number(index));
}
