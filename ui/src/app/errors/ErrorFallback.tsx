// What an error boundary shows instead of what failed.
import { useTranslation } from 'react-i18next';

export interface ErrorFallbackProps {
  error: unknown;
  title?: string;
  onRetry: () => void;
  fullWindow?: boolean;
}

export function errorMessageOf(error: unknown): string | undefined {
  if (error instanceof Error) return error.message || undefined;
  return typeof error === 'string' && error !== '' ? error : undefined;
}

export function ErrorFallback({ error, title, onRetry, fullWindow = false }: ErrorFallbackProps) {
  const { t } = useTranslation();
  const message = errorMessageOf(error);
  return (
    <div
      role="alert"
      className={
        fullWindow
          ? 'flex min-h-screen flex-col items-center justify-center gap-3 bg-white p-8 text-center dark:bg-gray-950'
          : 'flex flex-col items-center justify-center gap-3 p-8 text-center'
      }
    >
      <h2 className="text-xl font-semibold text-gray-900 dark:text-gray-100">{title ?? t('errorBoundary.title')}</h2>
      <p className="max-w-lg text-sm text-gray-600 dark:text-gray-400">
        {message ?? (fullWindow ? t('errorBoundary.unexpectedError') : '')}
      </p>
      <button
        type="button"
        onClick={onRetry}
        className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-700"
      >
        {t('errorBoundary.tryAgain')}
      </button>
    </div>
  );
}
