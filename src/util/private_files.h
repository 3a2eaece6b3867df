#pragma once
// Files and folders that hold account data (ids, caches of partners, log
// tails) are readable by their owner alone, whatever the umask says. A file
// that could not be read is never written over: it is moved aside to a name
// no earlier damaged copy holds, so every copy stays for recovery.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>
#include <optional>

namespace cv::private_files {

inline constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions kGroupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                            QFileDevice::WriteOther | QFileDevice::ExeOther;

// Creates `folder` and the missing folders above it, each owner-only; an
// existing `folder` is narrowed to owner-only too. False when it cannot be
// created (a regular file in the way, no permission), and when an existing
// `folder` is a symbolic link, belongs to another user or cannot be narrowed:
// another user could read or replace what is put in it.
bool ensureFolder(const QString &folder);

// Creates the file `path` with `bytes`, readable by its owner alone from its
// first byte. Never opens what is already there, a symbolic link included:
// false when the name is taken or the write fails (a partial file is removed).
bool writeNewFile(const QString &path, const QByteArray &bytes);

// The `number`th name of a damaged copy of `base`: "<base>.damaged" for 1,
// then "<base>.damaged.2", "<base>.damaged.3", …
QString damagedCopyName(const QString &base, int number);
// The first of those names for which `taken` answers false.
QString damagedCopyName(const QString &base, const std::function<bool(const QString &)> &taken);

// Moves the file at `path` to its first free damaged-copy name and answers
// that name, or nothing when the move failed (the file is then still there).
std::optional<QString> moveAside(const QString &path);

} // namespace cv::private_files
