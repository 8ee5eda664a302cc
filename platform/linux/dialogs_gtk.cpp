// Dialogs in GTK 3. There is no main loop of our own: gtk_dialog_run runs each dialog's modal
// loop, and the pending events are drained after it so the window is gone from the screen before
// the caller goes on.
#include <gtk/gtk.h>

#include "platform/bundle.h"
#include "platform/dialogs.h"
#include "platform/dialogs_without_display.h"
#include "platform/posix/security_scope.h"

namespace platform {
namespace {

constexpr int kPickerWidth = 760;
constexpr int kPickerHeight = 480;

bool gLaunched = false;
bool gHaveDisplay = false;
bool gRegular = false;
bool gActivated = false;

void Drain() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

GtkMessageType MessageType(unsigned style) {
  switch (style) {
    case kAlertStyleInformational:
      return GTK_MESSAGE_INFO;
    case kAlertStyleCritical:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_WARNING;
  }
}

// Task-bar presence follows the activation policy; activation brings the window to the front.
int RunModally(GtkWidget* dialog) {
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_skip_taskbar_hint(window, !gRegular);
  gtk_window_set_skip_pager_hint(window, !gRegular);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (gActivated) {
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_urgency_hint(window, TRUE);
  }
  gtk_widget_show_all(dialog);
  if (gActivated) gtk_window_present(window);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  Drain();
  return response;
}

bool DisplayAvailable() {
  if (!gLaunched) FinishLaunching();
  return gHaveDisplay;
}

}  // namespace

void SetActivationPolicy(int policy) { gRegular = policy == kActivationPolicyRegular; }

void FinishLaunching() {
  if (gLaunched) return;
  gLaunched = true;
  gHaveDisplay = gtk_init_check(nullptr, nullptr);
  if (gHaveDisplay) g_set_application_name(MainBundleName().c_str());
}

void ActivateIgnoringOtherApps(bool flag) { gActivated = gActivated || flag; }

long RunAlertModal(const Alert& alert) {
  if (!DisplayAvailable()) {
    return AnswerAlertWithoutDisplay(alert);
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageType(alert.style),
                                             GTK_BUTTONS_NONE, "%s", alert.message_text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), MainBundleName().c_str());
  if (!alert.informative_text.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             alert.informative_text.c_str());
  }
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(),
                          static_cast<int>(kAlertFirstButtonReturn + static_cast<long>(i)));
  }
  if (!alert.buttons.empty()) {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(kAlertFirstButtonReturn));
  }
  const int response = RunModally(dialog);
  return response >= kAlertFirstButtonReturn ? response : 0;
}

long RunOpenPanelModal(const OpenPanel& panel, std::optional<FileURL>* url) {
  if (url != nullptr) url->reset();
  if (!DisplayAvailable()) {
    return AnswerOpenPanelWithoutDisplay(panel);
  }
  const GtkFileChooserAction action = panel.can_choose_directories && !panel.can_choose_files
                                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(panel.title.c_str(), nullptr, action, "取消", GTK_RESPONSE_CANCEL,
                                  panel.prompt.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, panel.allows_multiple_selection);
  gtk_file_chooser_set_create_folders(chooser, panel.can_create_directories);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (panel.directory) gtk_file_chooser_set_current_folder(chooser, panel.directory->path.c_str());
  if (!panel.message.empty()) {
    GtkWidget* label = gtk_label_new(panel.message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_margin_start(label, 12);
    gtk_widget_set_margin_end(label, 12);
    gtk_widget_set_margin_top(label, 8);
    gtk_widget_set_margin_bottom(label, 8);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(content), label, 0);
  }
  gtk_window_set_default_size(GTK_WINDOW(dialog), kPickerWidth, kPickerHeight);
  // The chooser resizes itself when mapped, to its remembered size or, on a fresh account, to one
  // computed from the font (1096x822 here, taller than a 800-pixel screen, with the buttons out
  // of sight): the size is asked for again once it is mapped.
  g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* self, gpointer) {
                           gtk_window_resize(GTK_WINDOW(self), kPickerWidth, kPickerHeight);
                         }),
                         nullptr);

  // The chosen item is read while the dialog still exists.
  long answer = kModalResponseCancel;
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer out) {
                     auto* chosen = static_cast<std::optional<FileURL>*>(out);
                     if (chosen == nullptr || response != GTK_RESPONSE_ACCEPT) return;
                     gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self));
                     if (name != nullptr) {
                       *chosen = WithNewSecurityScope(FileURLWithPath(name, true));
                       g_free(name);
                     }
                   }),
                   url);
  if (RunModally(dialog) == GTK_RESPONSE_ACCEPT) answer = kModalResponseOK;
  return answer;
}

}  // namespace platform
