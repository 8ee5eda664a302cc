#include "platform/file_errors.h"

#include <cerrno>

namespace platform {
namespace {

long ReadCode(int err) {
  switch (err) {
    case ENOENT:
      return kFileReadNoSuchFileError;
    case EACCES:
    case EPERM:
      return kFileReadNoPermissionError;
    default:
      return kFileReadUnknownError;
  }
}

long WriteCode(int err) {
  switch (err) {
    case ENOENT:
      return kFileNoSuchFileError;
    case EACCES:
    case EPERM:
      return kFileWriteNoPermissionError;
    case ENOSPC:
    case EDQUOT:
      return kFileWriteOutOfSpaceError;
    case EROFS:
      return kFileWriteVolumeReadOnlyError;
    case EEXIST:
      return kFileWriteFileExistsError;
    default:
      return kFileWriteUnknownError;
  }
}

const char* Action(FileOperation operation) {
  switch (operation) {
    case FileOperation::kRead:
      return "无法打开文件";
    case FileOperation::kWrite:
      return "无法保存文件";
    case FileOperation::kRemove:
      return "无法移除";
    case FileOperation::kAttributes:
      return "无法查看";
    case FileOperation::kCreateFolder:
      return "无法创建文件夹";
  }
  return "无法使用";
}

}  // namespace

long CocoaCodeFromErrno(int err, FileOperation operation) {
  const bool reading = operation == FileOperation::kRead || operation == FileOperation::kAttributes;
  return reading ? ReadCode(err) : WriteCode(err);
}

std::string ReasonFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return "没有这个文件或文件夹";
    case EACCES:
      return "没有访问权限";
    case EPERM:
      return "不允许进行此操作";
    case EEXIST:
      return "那里已有同名的项目";
    case ENOTDIR:
      return "路径中有一项不是文件夹";
    case EISDIR:
      return "它是一个文件夹";
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出了磁盘配额";
    case EROFS:
      return "所在的卷是只读的";
    case ELOOP:
      return "路径中的符号链接过多，可能形成了循环";
    case ENAMETOOLONG:
      return "名称或路径太长";
    case EIO:
      return "读写磁盘时出错";
    case EBUSY:
    case ETXTBSY:
      return "它正在被使用";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case ENOMEM:
      return "内存不足";
    case EFBIG:
      return "文件太大";
    case ENOTEMPTY:
      return "文件夹不是空的";
    case EXDEV:
      return "不能跨卷操作";
    case EAGAIN:
      return "暂时无法访问";
    case ENXIO:
    case ENODEV:
      return "设备不可用";
    default:
      return "系统错误（错误码 " + std::to_string(err) + "）";
  }
}

std::string FileErrorDescription(FileOperation operation, const std::string& path,
                                 const std::string& reason) {
  return std::string(Action(operation)) + "“" + path + "”" + (reason.empty() ? "" : "：" + reason) +
         "。";
}

Error FileError(long code, FileOperation operation, const std::string& path,
                const std::string& reason) {
  Error error =
      ErrorWithDomain(kCocoaErrorDomain, code, FileErrorDescription(operation, path, reason));
  error.file_path = path;
  return error;
}

bool IsUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

Error InvalidPathError(FileOperation operation, const std::string& path) {
  const bool reading = operation == FileOperation::kRead || operation == FileOperation::kAttributes;
  std::string shown = path;
  for (char& ch : shown) {
    if (ch == '\0') ch = '?';
  }
  const char* reason = path.empty()                           ? "路径是空的"
                       : path.find('\0') != std::string::npos ? "路径中有空字符"
                                                              : "文件系统无法使用这个路径";
  return FileError(reading ? kFileReadInvalidFileNameError : kFileWriteInvalidFileNameError,
                   operation, shown, reason);
}

Error ErrorFromErrno(int err, FileOperation operation, const std::string& path) {
  Error error =
      FileError(CocoaCodeFromErrno(err, operation), operation, path, ReasonFromErrno(err));
  error.posix_errno = err;
  return error;
}

}  // namespace platform
