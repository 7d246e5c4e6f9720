import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { englishI18n } from './i18n';

export const renderInEnglish = (ui: ReactElement) => render(<I18nextProvider i18n={englishI18n()}>{ui}</I18nextProvider>);
