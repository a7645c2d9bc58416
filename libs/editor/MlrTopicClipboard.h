#pragma once
// What copying and pasting topics needs of the editor: the clipboard (QClipboard, the
// payload under TopicClipboardFormat()), the temporary editors that read and re-save the
// contents, topic links pointed at the pasted copies and pictures made library items.
// The editor helper fills the content objects' seam with these while one lives.

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

// The payload put on the clipboard, replacing what it holds; raises without a clipboard.
void MlrSetTopicClipboard(const QByteArray& aPayload);
// The clipboard's topic payload; nullopt when it holds none or there is no clipboard.
std::optional<QByteArray> MlrTopicClipboard();
// A content read in a temporary editor and saved with its pictures' bytes; raises when the
// content can't be read.
QByteArray MlrTopicContentForCopy(const QByteArray& aContent);
// Raises when the content doesn't load into a temporary editor.
void MlrCheckTopicContent(const QByteArray& aContent);
// Loads the content into a temporary editor (nothing for an empty one), points its topic
// links at the new ids, makes library items of its pictures and stores it as the topic's
// pending content.
void MlrPasteTopicContent(const QString& aTopicId, const QByteArray& aContent, const std::map<QString, QString>& anIds);

void InstallMlrTopicCopySeams();
void RemoveMlrTopicCopySeams();
