// The yardstick for start-up: a bare GTK 3 program that shows one message dialog.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 2;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", "未找到 Microsoft Word");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      "请先安装 Microsoft Word 桌面版，打开一次 Word 后再运行本安装器。");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", 1000);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return 0;
}
