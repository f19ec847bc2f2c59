// A Qt plugin planted beside a program: once loaded, it leaves the file BK_FALLE_SPUR names.
#include <QImageIOPlugin>
#include <cstdio>
#include <cstdlib>

namespace {
struct Spur {
  Spur() {
    if (const char* pfad = std::getenv("BK_FALLE_SPUR"))
      if (std::FILE* f = std::fopen(pfad, "w")) std::fclose(f);
  }
} spur;
}  // namespace

class Falle : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "falle.json")

 public:
  Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
  QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }
};

#include "falle_plugin.moc"
