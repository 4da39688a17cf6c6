#include "aboutry/Aboutry.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>
#include <QUiLoader>
#include <QUrl>
#include <QWidget>

#include "aboutry/RtfReader.h"
#include "foundation/Exception.h"

namespace obrelle {

namespace {

// Reads window descriptions. It knows the composition view, and it loads no Designer
// plug-ins: a window description of ours needs none, and the folders they would be looked
// for in are chosen by the environment.
class WindowDescriptionLoader final : public QUiLoader {
 public:
  WindowDescriptionLoader() { clearPluginPaths(); }

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className == QLatin1String("QQuickWidget")) {
      auto* view = new QQuickWidget(parent);
      view->setObjectName(name);
      view->setResizeMode(QQuickWidget::SizeRootObjectToView);
      return view;
    }
    return QUiLoader::createWidget(className, parent, name);
  }
};

template <typename T>
T* outlet(QWidget* window, const char* name) {
  if (window->objectName() == QLatin1String(name)) return qobject_cast<T*>(window);
  return window->findChild<T*>(QLatin1String(name));
}

// Marks this code's place, so that the panel finds the bundle it was loaded from.
const char kAnchor = 0;

}  // namespace

Aboutry* Aboutry::sharedAboutry() {
  static Aboutry* shared = nullptr;
  if (shared) return shared;
  shared = new Aboutry(QStringLiteral("Aboutry"), Bundle::bundleForAddress(&kAnchor), Bundle::mainBundle());
  shared->loadNib();
  return shared;
}

Aboutry::Aboutry(QString windowNibName, std::optional<Bundle> classBundle, Bundle mainBundle)
    : windowNibName_(std::move(windowNibName)),
      classBundle_(std::move(classBundle)),
      mainBundle_(std::move(mainBundle)) {}

std::optional<QString> Aboutry::windowDescriptionPath() const {
  const std::string name = windowNibName_.toStdString();
  std::optional<std::string> path;
  if (classBundle_) path = classBundle_->pathForResource(name, "ui");
  if (!path) path = mainBundle_.pathForResource(name, "ui");
  if (!path) return std::nullopt;
  return QString::fromStdString(*path);
}

QWidget* Aboutry::window() {
  if (window_) return window_;
  const std::optional<QString> path = windowDescriptionPath();
  if (!path) return nullptr;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  WindowDescriptionLoader loader;
  QWidget* window = loader.load(&file, nullptr);
  if (!window) return nullptr;
  window_ = window;
  // A panel, not a document: Escape puts it away, as it does a dialog.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
  aboutPanel = outlet<QWidget>(window, "aboutPanel");
  aboutQCView = outlet<QQuickWidget>(window, "aboutQCView");
  aboutCreditsTextView = outlet<QTextEdit>(window, "aboutCreditsTextView");
  aboutCopyrightTextField = outlet<QLabel>(window, "aboutCopyrightTextField");
  return window_;
}

QString Aboutry::infoString(const char* key) const {
  const std::optional<InfoValue> value = mainBundle_.objectForInfoDictionaryKey(key);
  const std::string* text = value ? value->string() : nullptr;
  return text ? QString::fromStdString(*text) : QString();
}

void Aboutry::loadNib() {
  window();

  if (aboutQCView) {
    if (const auto composition = mainBundle_.pathForResource("_Aboutry", "qml")) {
      aboutQCView->setSource(QUrl::fromLocalFile(QString::fromStdString(*composition)));
    }
  }

  // Without a version the composition shows none, rather than a "v" alone.
  const QString version = infoString("CFBundleVersion");
  if (aboutQCView && aboutQCView->rootObject()) {
    aboutQCView->rootObject()->setProperty("version", version.isEmpty() ? QString() : QStringLiteral("v") + version);
  }

  const std::optional<std::string> credits = mainBundle_.pathForResource("Credits", "rtf");
  if (!credits) throw InternalInconsistency("Couldn't find Credits.rtf!");
  QFile creditsFile(QString::fromStdString(*credits));
  const QByteArray bytes = creditsFile.open(QIODevice::ReadOnly) ? creditsFile.readAll() : QByteArray();
  if (aboutCreditsTextView) {
    QTextCursor cursor(aboutCreditsTextView->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    if (!insertRtf(cursor, bytes)) cursor.insertText(QString::fromUtf8(bytes));
    aboutCreditsTextView->moveCursor(QTextCursor::Start);
  }

  if (aboutCopyrightTextField) aboutCopyrightTextField->setText(infoString("NSHumanReadableCopyright"));
}

void Aboutry::makeKeyAndOrderFront(const void* /*sender*/) {
  QWidget* const window = this->window();
  OBRELLE_PARAMETER_ASSERT(window != nullptr && window->isWindow());
  // The content is centred, not the frame: a frame's size is known only once the window is
  // shown, and the panel is centred before it is shown, the first time too. It is centred
  // over the window the user asked from, where the eye is; over the screen when there is none.
  const QWidget* over = QApplication::activeWindow();
  QRect content = window->geometry();
  if (over != nullptr && over != window) {
    content.moveCenter(over->geometry().center());
    window->setGeometry(content);
  } else if (QScreen* screen = window->screen()) {
    content.moveCenter(screen->availableGeometry().center());
    window->setGeometry(content);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace obrelle
