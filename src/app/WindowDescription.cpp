#include "app/WindowDescription.h"

#include <QBoxLayout>
#include <QFile>
#include <QMainWindow>
#include <QUiLoader>

#include "app/DetailsView.h"

namespace obrelle {

namespace {

// Knows the details pane, a rich-text view of ours.
class WindowDescriptionLoader final : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className == QLatin1String("DetailsView")) {
      auto* view = new DetailsView(parent);
      view->setObjectName(name);
      return view;
    }
    return QUiLoader::createWidget(className, parent, name);
  }
};

}  // namespace

void fillPane(QWidget& pane, QWidget& part) {
  pane.setSizePolicy(part.sizePolicy());
  auto* layout = new QVBoxLayout(&pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&part);
}

std::unique_ptr<QMainWindow> loadMainWindow() {
  QFile description(QStringLiteral(":/obrelle/MainWindow.ui"));
  if (!description.open(QIODevice::ReadOnly)) throw InternalInconsistency("the main window's description is missing");
  WindowDescriptionLoader loader;
  std::unique_ptr<QWidget> loaded(loader.load(&description));
  std::unique_ptr<QMainWindow> window(qobject_cast<QMainWindow*>(loaded.get()));
  if (window == nullptr)
    throw InternalInconsistency("the main window's description holds no main window: " +
                                loader.errorString().toStdString());
  loaded.release();  // window holds it now
  return window;
}

}  // namespace obrelle
